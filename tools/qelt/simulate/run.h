// The batch run: integrates a BatchReactor with CVODE and tabulates the results at evenly
// spaced output times.
#pragma once

#include "simulate/reactor.h"
#include "simulate/output.h"

#include <cstddef>
#include <vector>

namespace qelt::simulate {

struct RunOptions {
    double until = 0;      ///< end time [s]
    int points = 101;      ///< output times, evenly spaced from 0 to until, both included
    double relTol = 1e-8;  ///< CVODE's relative tolerance
    double absTol = 0;     ///< absolute tolerance [kmol]; 0: 1e-12 times the initial total amount
    bool progress = true;  ///< draw a progress bar (only when standard error is a terminal)
};

struct RunResult {
    ResultTable table;
    std::vector<std::size_t> summaryColumns;  ///< time, temperature, conversions, overall averages
    double absTol = 0;                        ///< the absolute tolerance used [kmol]
    long steps = 0;                           ///< CVODE's internal steps
};

/// The columns of a run's table, in order: time [s], temperature [K], the conversion of each
/// monomer [-], the amount of each component [kmol], then for each site type ("site m") and for
/// all of them together ("overall"): chains and live chains [kmol], DPn and DPw [-], Mn and Mw
/// [kg/kmol], dispersity [-].
ResultTable resultColumns(const BatchReactor& reactor);
/// The row of one time point, in the order of resultColumns.
std::vector<double> resultRow(const BatchReactor& reactor, double t, std::span<const double> y);

/// Integrates from t = 0 to options.until. Throws IntegrationError (CVODE's flag and message)
/// when the integration fails; nothing is returned then.
RunResult runBatch(BatchReactor& reactor, const RunOptions& options);

}  // namespace qelt::simulate
