"""The qelt command line: json output keys, csv header, exit status and messages on error.

Usage: check_command.py QELT CASES_DIR WORK_DIR [LAUNCHER]
Every program is started with an argument vector, never through a shell. LAUNCHER (a cross
build's emulator, e.g. the wine wrapper) is put before the command when given.
"""
import json
import re
import os
import subprocess
import sys

qelt, cases, work = sys.argv[1], sys.argv[2], sys.argv[3]
launcher = sys.argv[4:5]
library_file = "qelt.dll" if qelt.endswith(".exe") else "libqelt.so"
os.makedirs(work, exist_ok=True)
failures = []


def run(*args):
    return subprocess.run([*launcher, qelt, *args], capture_output=True, text=True, timeout=60)


def check(condition, what):
    if not condition:
        failures.append(what)


anionic = os.path.join(cases, "anionic_styrene_nbuli.yaml")

# json: the documented keys, one entry per component and per attribute value
p = run("rates", anionic, "--format", "json")
check(p.returncode == 0, f"rates --format json exit {p.returncode}: {p.stderr}")
doc = json.loads(p.stdout)
check(set(doc) == {"format", "format_version", "case", "name", "library", "temperature", "reaction_phase",
                   "component_rates", "attribute_rates", "messages"}, f"top-level keys {sorted(doc)}")
check(doc["format"] == "qelt-rates" and doc["format_version"] == 1, "format and version")
check(doc["temperature"] == {"value": 313.15, "units": "K"}, f"temperature {doc['temperature']}")
check(doc["reaction_phase"] == "liquid", "reaction phase")
check([c["component"] for c in doc["component_rates"]] == ["NBULI6", "NBULI", "STY", "STY-SEG", "CYCLOHEXANE", "PS"],
      "component names in case order")
for c in doc["component_rates"]:
    check(set(c) == {"component", "rate", "units"} and c["units"] == "kmol/s", f"component entry {c}")
attrs = {(a["component"], a["attribute"]) for a in doc["attribute_rates"]}
check(("PS", "LSEFLOW") in attrs and ("NBULI", "P0FLOW") in attrs and ("PS", "DYADFLOW") in attrs, "attribute names")
for a in doc["attribute_rates"]:
    check(set(a) == {"component", "attribute", "site", "segments", "rate", "units"}, f"attribute entry {a}")
    check(isinstance(a["rate"], float) or isinstance(a["rate"], int), f"rate of {a}")
    # chain attributes are amounts (kmol), MWN a molecular weight (kg/kmol)
    check(a["units"] == ("kg/(kmol s)" if a["attribute"] == "MWN" else "kmol/s"), f"units of {a}")
lse = [a for a in doc["attribute_rates"] if a["attribute"] == "LSEFLOW"]
check(len(lse) == 1 and lse[0]["site"] == 1 and lse[0]["segments"] == ["STY-SEG"], f"LSEFLOW label {lse}")
dyad = [a for a in doc["attribute_rates"] if a["attribute"] == "DYADFLOW"]
check(len(dyad) == 1 and dyad[0]["site"] is None and dyad[0]["segments"] == ["STY-SEG", "STY-SEG"], "DYADFLOW label")
sty = [c["rate"] for c in doc["component_rates"] if c["component"] == "STY"][0]
check(sty < 0, "styrene is consumed")
check(doc["messages"] == [], f"messages {doc['messages']}")

# csv: header and one row per component and attribute value
p = run("rates", anionic, "--format", "csv")
lines = p.stdout.splitlines()
check(lines[0] == "section,component,attribute,site,segment,partner_segment,rate,units,text", "csv header")
check(sum(1 for l in lines if l.startswith("component,")) == 6, "csv component rows")
check(sum(1 for l in lines if l.startswith("attribute,")) == len(doc["attribute_rates"]), "csv attribute rows")

# table: the sections with units
p = run("rates", anionic)
check(p.returncode == 0 and "Component rates [kmol/s]" in p.stdout and "Attribute rates [kmol/s]" in p.stdout,
      "table sections")

# version and help
p = run("--version")
check(p.returncode == 0 and re.fullmatch(r"qelt \d+\.\d+\.\d+\n", p.stdout) is not None, f"--version: {p.stdout!r}")
p = run("--help")
check(p.returncode == 0 and "rates" in p.stdout and "check" in p.stdout, "--help lists the subcommands")

# errors: non-zero exit, one message on stderr, nothing on stdout
bad = os.path.join(work, "bad.yaml")
with open(anionic) as f:
    text = f.read()
with open(bad, "w") as f:
    f.write(text.replace("    monomer: STY\n    k0: 50", "    monomer: STYRENE\n    k0: 50"))
line = text[:text.index("    monomer: STY\n    k0: 50")].count("\n") + 1
p = run("rates", bad)
check(p.returncode == 1, f"bad case exit {p.returncode}")
check(p.stdout == "", "nothing on stdout for a bad case")
err = p.stderr.splitlines()
check(len(err) == 1 and err[0].startswith(f"{bad}:{line}:14: error: unknown component 'STYRENE'"),
      f"bad case message {p.stderr!r}")

p = run("rates", os.path.join(work, "missing.yaml"))
check(p.returncode == 1 and p.stderr.strip().endswith("missing.yaml: error: cannot open the case file"),
      f"missing file: {p.stderr!r}")
p = run("rates", anionic, "--library", os.path.join(work, "no-such-lib.so"))
check(p.returncode == 1 and "error: library file not found" in p.stderr, f"missing library: {p.stderr!r}")
# usage errors: exit status 1 and one line, like every other failure
for args, expected in [(["rates", anionic, "--format", "xml"], "qelt: error: --format: xml not in {table,json,csv}"),
                   (["rates"], "qelt: error: case is required"),
                   ([], "qelt: error: A subcommand is required"),
                   (["rate", anionic], "qelt: error: unknown subcommand 'rate'; expected one of: rates, check, simulate")]:
    p = run(*args)
    check(p.returncode == 1 and p.stdout == "" and len(p.stderr.splitlines()) == 1 and p.stderr.startswith(expected),
          f"usage error {args}: {p.returncode} {p.stderr!r}")

# help texts state units and formats
for args, wanted in [(["rates", "--help"], ["[kmol/s]", "table (for reading), json or csv"]),
                    (["check", "--help"], ["docs/case-format.md", library_file]),
                    (["simulate", "--help"], ["end time [s]", "[kmol]", "[-]"])]:
    p = run(*args)
    check(p.returncode == 0 and all(x in p.stdout for x in wanted), f"{args}: {p.stdout!r}")

# check: valid case passes; a polymer without ZMOM fails with the library's message
p = run("check", anionic)
check(p.returncode == 0 and "valid" in p.stdout, f"check: {p.stdout!r} {p.stderr!r}")
lacking = os.path.join(work, "lacking.yaml")
with open(lacking, "w") as f:
    f.write(text.replace("  site-types: 1\n", "  site-types: 1\n  omit-attributes: [ZMOM]\n")
                .replace("      ZMOM: 5.1e-4\n", ""))
p = run("check", lacking)
check(p.returncode == 1 and 'Component attribute "ZMOM    " is required' in p.stdout, f"check lacking: {p.stdout!r}")
check("missing polymer attributes" in p.stderr, f"check lacking stderr: {p.stderr!r}")

# the complete example of docs/case-format.md loads, and is the shipped case it says it is
docs = os.path.join(os.path.dirname(os.path.abspath(cases)), "docs", "case-format.md")
with open(docs, encoding="utf-8") as f:
    manual = f.read()
section = manual[manual.index("## A complete example"):]
start = section.index("```yaml\n") + len("```yaml\n")
example = os.path.join(work, "doc_example.yaml")
with open(example, "w", encoding="utf-8") as f:
    f.write(section[start:section.index("```", start)])
p = run("check", example)
check(p.returncode == 0 and p.stdout.startswith(f"{example}: valid;") and p.stderr == "",
      f"check on the documented example: {p.returncode} {p.stdout!r} {p.stderr!r}")
p = run("rates", example, "--format", "json")
documented = json.loads(p.stdout) if p.returncode == 0 else {}
documented.pop("case", None)
shipped = dict(doc)
shipped.pop("case")
check(documented == shipped, "the documented example gives the rates of cases/anionic_styrene_nbuli.yaml")

# every shipped case: check and the three formats of rates succeed, with nothing on stderr
for name in sorted(os.listdir(cases)):
    if not name.endswith(".yaml"):
        continue
    path = os.path.join(cases, name)
    p = run("check", path)
    check(p.returncode == 0 and p.stderr == "" and "valid" in p.stdout, f"check {name}: {p.stderr!r}")
    for fmt in ("table", "json", "csv"):
        p = run("rates", path, "--format", fmt)
        check(p.returncode == 0 and p.stderr == "" and p.stdout, f"rates {name} --format {fmt}: {p.stderr!r}")
        if fmt == "json" and p.returncode == 0:
            check(list(json.loads(p.stdout)) == ["format", "format_version", "case", "name", "library", "temperature",
                                                 "reaction_phase", "component_rates", "attribute_rates", "messages"],
                  f"json keys of {name} in the documented order")

# library messages of error severity fail check and simulate, with the message shown
both = os.path.join(work, "coupling_and_association.yaml")
with open(both, "w") as f:
    f.write(text.replace("reactions:\n", "reactions:\n  - {type: coupling, site: 1, partner-site: 1, to-site: 1, k0: 20}\n", 1))
p = run("check", both)
check(p.returncode == 1 and "**ERROR - You can use only one of the following" in p.stdout
      and "the library reported 1 error (above)" in p.stderr, f"check with an error message: {p.stdout!r} {p.stderr!r}")
p = run("simulate", both, "--until", "1 min")
check(p.returncode == 1 and "qelt: library:" in p.stderr and
      "the library reported an error for the initial state, nothing was written" in p.stderr,
      f"simulate with an error message: {p.stderr!r}")

# the INIT-DISSOC report for a pair without a reaction is a note; a joined pair is checked on reading
unjoined = os.path.join(work, "unjoined_pair.yaml")
with open(unjoined, "w") as f:
    f.write(text.replace("  initiators: [NBULI]", "  initiators: [NBULI, SBULI]")
                .replace("  - {name: STY, MW: 104.15", "  - {name: SBULI, MW: 64.06, molar-volume: 0.0832}\n  - {name: STY, MW: 104.15", 1))
p = run("check", unjoined)
check(p.returncode == 0 and "Stoichiometry and MW for INIT-DISSOC" in p.stdout and
      "qelt: note: the library checks the INIT-DISSOC stoichiometry" in p.stderr and "(NBULI6, SBULI)" in p.stderr,
      f"check with an unjoined pair: {p.returncode} {p.stdout!r} {p.stderr!r}")
heavy = os.path.join(work, "heavy_hexamer.yaml")
with open(heavy, "w") as f:
    f.write(text.replace("{name: NBULI6, MW: 384.36", "{name: NBULI6, MW: 384.5", 1))
reaction_line = text[:text.index("  - type: init-dissoc")].count("\n") + 1
p = run("check", heavy)
check(p.returncode == 1 and p.stderr.startswith(f"{heavy}:{reaction_line}:5: error: the molecular weights do not fit "
                                                 "this init-dissoc reaction: NBULI6 has 384.5 kg/kmol, but 6 x NBULI make"),
      f"init-dissoc weights: {p.stderr!r}")

# check reads the simulate and recipe sections too
bad_recipe = os.path.join(work, "bad_recipe.yaml")
with open(bad_recipe, "w") as f:
    f.write(text + "\nrecipe:\n  charges:\n    - {time: 1 h, component: STYRENE, amount: 1}\n")
recipe_line = (text + "\n").count("\n") + 3
p = run("check", bad_recipe)
check(p.returncode == 1 and p.stderr.startswith(f"{bad_recipe}:{recipe_line}:30: error: unknown component 'STYRENE'"),
      f"check on a bad recipe: {p.stderr!r}")

# rates warns when the phase volume is not the volume of the amounts
off = os.path.join(work, "volume_off.yaml")
with open(off, "w") as f:
    f.write(text.replace("volume: 0.9513 m^3", "volume: 1 m^3", 1))
p = run("rates", off)
check(p.returncode == 0 and p.stderr.startswith("qelt: warning: the liquid phase's volume, 1 m^3, differs from the "
                                                "volume of the stream's amounts, 0.951317 m^3, by 5.1 %"),
      f"volume warning: {p.stderr!r}")
# and so does simulate, whose reactor holds the amounts' volume (ideal mixing), not the phase's
p = run("simulate", off, "--until", "1 min", "--points", "2")
check(p.returncode == 0 and p.stderr.startswith("qelt: warning: the liquid phase's volume, 1 m^3, differs from the "
                                                "reactor's volume, 0.951317 m^3, by 5.1 %"),
      f"simulate volume warning: {p.stderr!r}")
p = run("simulate", example, "--until", "1 min", "--points", "2")
check(p.returncode == 0 and "volume" not in p.stderr, f"simulate of the matching volume warns: {p.stderr!r}")

# simulate --out FILE.json: named columns with units, null where a site has no chains, the events,
# and a tank's steady state
cstr = os.path.join(cases, "living_cstr_styrene_thf.yaml")
out_json = os.path.join(work, "cstr.json")
p = run("simulate", cstr, "--until", "3 h", "--points", "7", "--out", out_json)
doc = json.load(open(out_json)) if p.returncode == 0 else {}
check(list(doc) == ["format", "format_version", "case", "name", "columns", "rows", "events", "steady_state"],
      f"simulate json keys {list(doc)} {p.stderr!r}")
if doc:
    names = [c["name"] for c in doc["columns"]]
    check(all(set(c) == {"name", "unit"} for c in doc["columns"]) and names[0] == "time" and doc["columns"][0]["unit"] == "s",
          "simulate json columns")
    check(all(len(r) == len(names) for r in doc["rows"]) and len(doc["rows"]) == 7, "simulate json rows")
    check(doc["rows"][0][names.index("Mn overall")] is None, "no chains at the start: Mn is null")
    ss = doc["steady_state"]
    check(ss["method"] == "newton" and ss["converged"] and ss["scaled_residual"] < 1e-10, f"steady state {ss}")
    d, dpn = ss["values"][names.index("dispersity overall")], ss["values"][names.index("DPn overall")]
    check(abs(d - (2 - 1 / dpn)) < 1e-6, f"steady-state dispersity {d} against 2 - 1/DPn = {2 - 1 / dpn}")
sbs_json = os.path.join(work, "sbs.json")
p = run("simulate", os.path.join(cases, "sbs_triblock_sequential.yaml"), "--until", "2 h", "--out", sbs_json)
doc = json.load(open(sbs_json)) if p.returncode == 0 else {}
check(doc.get("events") == [{"time": 5400, "kind": "charge", "component": "BD", "amount": 4, "unit": "kmol"}]
      and doc.get("steady_state", 0) is None, f"sbs events {doc.get('events')} {p.stderr!r}")

# the README's examples run as written (from the source tree, their files written to a scratch directory)
readme = os.path.join(os.path.dirname(os.path.abspath(cases)), "README.md")
with open(readme, encoding="utf-8") as f:
    commands = [l.split("#")[0].split() for l in f.read().splitlines() if l.startswith("build/tools/qelt/qelt ")]
check(len(commands) >= 4, f"README examples {commands}")
for words in commands:
    args = [os.path.join(os.path.dirname(os.path.abspath(cases)), w) if w.startswith("cases/") else w for w in words[1:]]
    p = subprocess.run([*launcher, qelt, *args], capture_output=True, text=True, timeout=120, cwd=work)
    # Under an emulator (the Windows build under wine) the plot needs a Windows Python, which the
    # machine may not have: then --plot must stop at once with its one clear line.
    no_python = "qelt: error: no Python to draw the plot with: python was not found (install Python with " \
                "matplotlib, or leave out --plot)\n"
    if launcher and "--plot" in args and p.stderr == no_python:
        check(p.returncode == 1, f"README example {' '.join(words)} without a Python: {p.returncode}")
        continue
    check(p.returncode == 0 and p.stderr == "", f"README example {' '.join(words)}: {p.returncode} {p.stderr!r}")

for f in failures:
    print("FAILED:", f)
print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
sys.exit(1 if failures else 0)
