#!/usr/bin/env python3
"""Fit the pre-exponential factors of initiation and propagation to a conversion curve.

A living anionic polymerization of styrene by n-butyllithium in cyclohexane at 40 degC: slow
initiation (BuLi + styrene -> live end) and propagation of the live ends. The "measured"
conversion curve is made by the package itself with known constants and Gaussian noise; the
fit recovers the constants with scipy.optimize.least_squares and gives each a 95 % confidence
interval from the Jacobian at the optimum (linearised: cov = s^2 (J^T J)^-1).

The parameters are fitted as log(k0), so the intervals are relative. Run it as a plain script;
``--json`` prints the result as one JSON line as well (the tests read it).
"""
import json
import math
import sys

import numpy as np
from scipy.optimize import least_squares

import qelt

# The reaction set, as a case file would write it (docs/case-format.md). Illustrative values:
# k0 in m^3/(kmol s) for both second-order reactions.
CASE = {
    "name": "living-styrene-buli",
    "components": [
        {"name": "BULI", "MW": 64.06, "molar-volume": 0.0942},
        {"name": "STY", "MW": 104.15, "molar-volume": 0.115},
        {"name": "STY-SEG", "MW": 104.15},
        {"name": "CYCLOHEXANE", "MW": 84.16, "molar-volume": 0.108},
        {"name": "PS", "MW": 104.15, "molar-volume": 0.0992},
    ],
    "polymer": {"component": "PS", "segments": ["STY-SEG"], "site-types": 1},
    "roles": {"initiators": ["BULI"], "monomers": [{"monomer": "STY", "segment": "STY-SEG"}]},
    "reactions": [
        {"type": "direct-initiation", "site": 1, "initiator": "BULI", "monomer": "STY", "k0": 0.02},
        {"type": "propagation", "site": 1, "segment": "STY-SEG", "monomer": "STY", "k0": 1.0},
    ],
    "stream": {
        "temperature": "40 degC",
        "amounts": {"BULI": 2.0e-3, "STY": 0.5, "CYCLOHEXANE": 8.0},
        "phases": {"liquid": {"fraction": 1, "volume": "1 m^3"}},
    },
}
INITIATION, PROPAGATION = 0, 1          # positions in the case's list of reactions
TRUE_K0 = {"initiation": 0.02, "propagation": 1.0}
UNTIL, POINTS = "30 min", 121          # the sampled run: 121 conversions over 30 min
NOISE = 0.002                           # standard deviation of the measured conversion [-]
RTOL = 1e-10                            # tight, so finite differences of the run are smooth


def conversion(case: qelt.Case, k_initiation: float, k_propagation: float) -> np.ndarray:
    """Conversion of styrene [-] at the sampling times for these two k0 [m^3/(kmol s)]."""
    case.set_reaction(INITIATION, k0=k_initiation)
    case.set_reaction(PROPAGATION, k0=k_propagation)
    return case.simulate(until=UNTIL, points=POINTS, rtol=RTOL)["conversion STY"]


def main() -> int:
    case = qelt.Case.from_dict(CASE)
    rng = np.random.default_rng(20261218)
    clean = conversion(case, TRUE_K0["initiation"], TRUE_K0["propagation"])
    measured = clean + rng.normal(0.0, NOISE, clean.shape)
    times = case.simulate(until=UNTIL, points=POINTS).time

    def residuals(log_k: np.ndarray) -> np.ndarray:
        return conversion(case, math.exp(log_k[0]), math.exp(log_k[1])) - measured

    # A start a factor 3 off in each constant.
    start = np.log([TRUE_K0["initiation"] * 3.0, TRUE_K0["propagation"] / 3.0])
    fit = least_squares(residuals, start, diff_step=1e-4, x_scale=1.0)

    dof = measured.size - fit.x.size
    s2 = 2.0 * fit.cost / dof                       # residual variance [-]
    cov = s2 * np.linalg.inv(fit.jac.T @ fit.jac)   # covariance of log(k0)
    sd = np.sqrt(np.diag(cov))
    names = ["initiation", "propagation"]
    result = {"points": int(measured.size), "noise": NOISE, "residual_sd": math.sqrt(s2),
              "end_time_s": float(times[-1]), "evaluations": int(fit.nfev)}
    print(f"Fit of k0 to {measured.size} conversions over {times[-1]:g} s (noise sd {NOISE}):")
    print(f"{'reaction':<12} {'true':>10} {'fitted':>10} {'error':>8}   95 % interval [m^3/(kmol s)]")
    for i, name in enumerate(names):
        k = math.exp(fit.x[i])
        lo, hi = math.exp(fit.x[i] - 1.96 * sd[i]), math.exp(fit.x[i] + 1.96 * sd[i])
        err = k / TRUE_K0[name] - 1.0
        print(f"{name:<12} {TRUE_K0[name]:>10.4g} {k:>10.4g} {err:>+8.2%}   [{lo:.4g}, {hi:.4g}]")
        result[name] = {"true": TRUE_K0[name], "fitted": k, "relative_error": err, "ci95": [lo, hi]}
    print(f"residual sd {math.sqrt(s2):.4f}, {fit.nfev} runs")
    if "--json" in sys.argv[1:]:
        print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
