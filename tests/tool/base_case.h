// A small valid case used by the tool tests: two site types, one monomer, a terminating
// agent, one reaction. Rows of the bad-input table change one piece of it. The liquid's
// volume is that of the amounts (0.5 x 0.115 + 0.3 x 0.0992 m^3), so that `rates` has no
// volume warning to give.
#pragma once

inline const char* const kBaseCase = R"(components:
  - {name: BULI, MW: 64.06, molar-volume: 0.0942}
  - {name: STY, MW: 104.15, molar-volume: 0.115}
  - {name: STY-SEG, MW: 104.15}
  - {name: AGENT, MW: 50, molar-volume: 0.05}
  - {name: PS, MW: 104.15, molar-volume: 0.0992}
polymer:
  component: PS
  segments: [STY-SEG]
  site-types: 2
roles:
  initiators: [BULI]
  monomers:
    - {monomer: STY, segment: STY-SEG}
  terminating-agents: [AGENT]
reactions:
  - type: propagation
    site: 1
    segment: STY-SEG
    monomer: STY
    k0: 50
    E: 30 kJ/mol
stream:
  temperature: 40 degC
  amounts: {STY: 0.5, PS: 0.3}
  phases:
    liquid: {fraction: 1, volume: 0.08726}
  attributes:
    PS:
      SZMOM: [1.0e-3, 0]
)";
