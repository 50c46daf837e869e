// `qelt rates` on a loaded case: a case the reader accepts is laid out in the stand-in and
// run through the library's exports, and its rates are formatted in all three output
// formats. A case the reader accepts must lay out and run without a crash or a sanitizer
// report; the errors a run may end with are the tool's ordinary errors (std::exception).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "case/case.h"
#include "library/rate_checks.h"
#include "library/rates.h"

#ifndef QELT_FUZZ_LIBRARY_FILE
#error "QELT_FUZZ_LIBRARY_FILE names the kinetics library to run"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace tool = qelt::tool;
    const std::string text(reinterpret_cast<const char*>(data), size);
    tool::Case c;
    try {
        c = tool::loadCaseFromString(text, "fuzz.yaml");
    } catch (const tool::CaseError&) {
        return -1;  // not a case: keep it out of the corpus
    }
    try {
        const tool::RatesResult r = tool::computeRates(c, QELT_FUZZ_LIBRARY_FILE);
        // What the command does before it prints: every rate finite, else an error naming it.
        tool::requireFiniteRates(c, r);
        (void)tool::zeroRatesWarning(c, r);
        std::ostringstream out;
        tool::printRatesTable(out, r);
        tool::printRatesJson(out, r);
        tool::printRatesCsv(out, r);
    } catch (const std::exception&) {
        // the tool's ordinary errors (a layout the stand-in refuses, a non-finite rate)
    }
    return 0;
}
