// qelt._core: the extension module under the Python package. It converts between Python values
// and the command's own C++ types and nothing more; the pure-Python package (qelt/) gives the
// public classes. Every call into the stand-in or the library releases the GIL first and then
// takes the process-wide host lock, so a long run lets other Python threads go on and two
// threads never share the stand-in.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "case/case.h"
#include "case/units.h"
#include "case_session.h"
#include "simulate/cvode.h"
#include "simulate/run.h"
#include "simulate/run_options.h"
#include "simulate/simulation.h"

namespace py = pybind11;
using qelt::python::CaseSession;
namespace tool = qelt::tool;

namespace {

/// Runs f without the GIL and under the host lock. The GIL is released before the lock is
/// taken, so a thread that waits for the lock never holds the GIL another needs.
template <class F>
auto underHostLock(F&& f)
{
    // The destructors run in reverse order: the host lock is let go first and the GIL is taken
    // back after it, so this thread never waits for the GIL while it holds the lock. f runs
    // without the GIL and so must not touch a Python object. The plain auto return type hands the
    // result back by value, not as a reference into guarded data.
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(qelt::python::hostLock());
    return f();
}

/// A node of the case file as plain data: a quoted scalar as a text (QuotedText, so that it
/// stays a text), a plain scalar as its text, None, lists and dicts.
py::object toPython(const tool::Node& n, const py::object& quotedText)
{
    // The walk is recursive: sequences and maps call back here for their children, so the result
    // nests as deep as the document does. It builds Python objects throughout and needs the GIL.
    switch (n.kind) {
    case tool::Node::Kind::Null: return py::none();
    // A plain scalar is not turned into a number: 12 in the file arrives as the text "12". The
    // cast to py::object gives both branches of the conditional one type.
    case tool::Node::Kind::Scalar: return n.quoted ? quotedText(n.text) : py::object(py::str(n.text));
    case tool::Node::Kind::Sequence: {
        py::list l;
        for (const auto& item : n.items) l.append(toPython(item, quotedText));
        return l;
    }
    case tool::Node::Kind::Map: {
        py::dict d;
        // Just the text of a key is used, so a quoted and a plain spelling give the same dict key.
        // If a map repeats a key, the later value replaces the earlier one.
        for (const auto& kv : n.entries) d[py::str(kv.key.text)] = toPython(kv.value, quotedText);
        return d;
    }
    }
    // Reached just for a kind value outside the four cases, which then reads as None.
    return py::none();
}

/// The top-level sections the rates reader reads itself.
const std::vector<std::string>& caseSections()
{
    // loadFile uses this list three times: to ask the reader to keep these sections, to drop them
    // from the case again, and to set the order of the returned dict. A name added here therefore
    // changes all three.
    static const std::vector<std::string> s{"name",  "description", "components",     "polymer",
                                            "roles", "reactions",   "reaction-phase", "stream"};
    return s;
}

/// Reads a case file; also returns the file's whole document as plain data (maps, lists, texts
/// and None) for Case.to_dict.
py::tuple loadFile(const std::string& path)
{
    tool::LoadOptions options;
    // The names asked for by default are copied before the list is extended, so that the clean-up
    // below can tell them from the ones added just for the document.
    const std::vector<std::string> kept = options.extraSections;
    options.extraSections.insert(options.extraSections.end(), caseSections().begin(), caseSections().end());
    // The lambda limits the time without the GIL to the read itself. Its guard takes the GIL back
    // on return and also when loadCase throws, so the Python objects below and the exception
    // translator both run with the GIL held.
    tool::Case c = [&] {
        py::gil_scoped_release nogil;
        return tool::loadCase(path, options);
    }();
    // The class is looked up once per load and passed down the recursion, so toPython needs no
    // import for each quoted scalar.
    const py::object quotedText = py::module_::import("qelt._document").attr("QuotedText");
    py::dict document;
    for (const auto& [key, node] : c.sections) document[py::str(key)] = toPython(node, quotedText);
    // Once copied into the document, the added sections leave the case again, except those that
    // the default options already asked for. This must come after the loop that fills the
    // document, which reads the same sections.
    for (const auto& key : caseSections())
        if (std::find(kept.begin(), kept.end(), key) == kept.end()) c.sections.erase(key);
    // The reader keeps sections by name; the document lists them in the format's order.
    py::dict ordered;
    // A Python dict keeps insertion order, so entering the known sections first fixes their place.
    // A section that the file lacks is skipped and does not appear as None.
    for (const auto& key : caseSections())
        if (document.contains(key)) ordered[py::str(key)] = document[py::str(key)];
    // Sections outside the known list follow, in the order in which the reader's container gave
    // them.
    for (auto item : document)
        if (!ordered.contains(item.first)) ordered[item.first] = item.second;
    // The case can be moved from here because toPython has already copied its texts into Python
    // objects; the document does not point into it.
    return py::make_tuple(CaseSession(std::move(c)), ordered);
}

// The counterpart of loadFile for text in memory. It uses the reader's default options and returns
// the session alone, with no document dict.
CaseSession loadText(const std::string& text, const std::string& name)
{
    // The text and name arguments are already C++ strings here, so the parse needs no Python
    // object and can run without the GIL.
    tool::Case c = [&] {
        py::gil_scoped_release nogil;
        return tool::loadCaseFromString(text, name);
    }();
    return CaseSession(std::move(c));
}

// Copies v into a new array that owns its memory, so the array stays valid after the C++ result it
// came from is gone.
py::array_t<double> toArray(const std::vector<double>& v)
{
    py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
    // For an empty vector data() may be null, which memcpy does not accept even for zero bytes;
    // the result is then an array of length 0.
    if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(double));
    return a;
}

// Maps the kind name given by Python to the reader's enumerator. The match is exact, including
// case and hyphens, and an unknown name ends as a ValueError through the translator below.
tool::Quantity quantityKind(const std::string& kind)
{
    static const std::map<std::string, tool::Quantity> kinds{
        {"activation-energy", tool::Quantity::ActivationEnergy},
        {"temperature", tool::Quantity::Temperature},
        {"amount", tool::Quantity::Amount},
        {"volume", tool::Quantity::Volume},
        {"molar-volume", tool::Quantity::MolarVolume},
        {"molecular-weight", tool::Quantity::MolWeight},
        {"time", tool::Quantity::Time},
    };
    auto it = kinds.find(kind);
    if (it == kinds.end()) throw std::invalid_argument("unknown kind of quantity '" + kind + "'");
    return it->second;
}

/// Raises the package's exception class `name` (from qelt._errors) with these arguments.
template <class... Args>
void raise(const char* name, Args&&... args)
{
    // The class is fetched when an error is raised and not when the module loads, so importing
    // this module does not itself import qelt._errors.
    py::object cls = py::module_::import("qelt._errors").attr(name);
    py::object e = cls(std::forward<Args>(args)...);
    // This sets Python's error indicator and returns normally; it throws no C++ exception.
    // PyErr_SetObject takes its own references, so both local objects may go at the end of the
    // function.
    PyErr_SetObject(cls.ptr(), e.ptr());
}

/// The package's exception for a C++ one, by its type, and the only place that chooses it: a
/// run's failure (RunFailure) is its cause with the library's lines that came before it.
void raiseFor(const std::exception_ptr& p, const std::vector<std::string>& messages)
{
    namespace sim = qelt::simulate;
    try {
        std::rethrow_exception(p);
    } catch (const qelt::python::RunFailure& f) {
        raiseFor(f.cause(), f.messages());
    } catch (const tool::CaseError& e) {
        raise("CaseError", e.text(), e.where().file, e.where().line, e.where().column);
    } catch (const qelt::python::ParameterError& e) {
        raise("CaseError", e.text(), std::string(), 0, 0, e.path());
    } catch (const sim::StepBudgetError& e) {
        raise("StepBudgetError", sim::stepBudgetMessage(e, "max_steps"), messages, e.budget(), e.reached());
    } catch (const sim::IntegrationError& e) {
        raise("IntegrationError", std::string(e.what()), messages);
    } catch (const sim::LibraryError& e) {
        raise("LibraryError", e.reason(), messages);
    } catch (const qelt::python::OptionError& e) {
        raise("OptionError", std::string(e.what()));
    } catch (const tool::UnitError& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::out_of_range& e) {
        PyErr_SetString(PyExc_IndexError, e.what());
    } catch (const std::invalid_argument& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::bad_alloc&) {
        PyErr_SetString(PyExc_MemoryError, "out of memory");
    } catch (const std::exception& e) {
        raise("QeltError", std::string(e.what()));
    }
}

}  // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The C++ side of the qelt package (use the classes of the qelt package itself)";

    py::register_exception_translator([](std::exception_ptr p) {
        if (p) raiseFor(p, {});
    });

    py::class_<CaseSession>(m, "Session")
        .def("copy", [](const CaseSession& s) { return underHostLock([&] { return CaseSession(s); }); })
        .def_property_readonly("file", [](const CaseSession& s) { return s.value().file; })
        .def_property_readonly("name", [](const CaseSession& s) { return s.value().name; })
        .def_property_readonly("temperature", [](const CaseSession& s) { return s.value().stream.temperature; })
        .def_property_readonly("component_names",
                               [](const CaseSession& s) {
                                   std::vector<std::string> names;
                                   for (const auto& c : s.value().components) names.push_back(c.name);
                                   return names;
                               })
        .def_property_readonly("molecular_weights",
                               [](const CaseSession& s) {
                                   py::dict d;
                                   for (const auto& c : s.value().components) d[py::str(c.name)] = c.molWeight;
                                   return d;
                               })
        .def_property_readonly("amounts",
                               [](const CaseSession& s) {
                                   py::dict d;
                                   for (const auto& c : s.value().components) d[py::str(c.name)] = 0.0;
                                   for (const auto& [name, amount] : s.value().stream.amounts)
                                       d[py::str(name)] = amount;
                                   return d;
                               })
        .def("reactions",
             [](const CaseSession& s) {
                 py::list out;
                 for (const auto& r : s.reactions()) {
                     py::dict d;
                     d["type"] = r.type;
                     d["name"] = r.name;
                     d["k0"] = r.k0;
                     d["E"] = r.E;
                     d["Tref"] = r.Tref ? py::object(py::float_(*r.Tref)) : py::object(py::none());
                     d["reversible"] = r.reversible;
                     d["reverse_k0"] = r.reverseK0;
                     d["reverse_E"] = r.reverseE;
                     out.append(d);
                 }
                 return out;
             })
        .def_property_readonly("phase",
                               [](const CaseSession& s) { return std::string(tool::phaseName(s.value().phase.phase)); })
        // Changes take the host lock too: another thread may be running this case.
        .def(
            "set_reaction",
            [](CaseSession& s, std::size_t index, std::optional<std::string> k0, std::optional<std::string> E,
               std::optional<std::string> Tref, std::optional<std::string> reverseK0,
               std::optional<std::string> reverseE) {
                underHostLock([&] {
                    s.setReaction(index, k0, E, Tref, reverseK0, reverseE);
                    return 0;
                });
            },
            py::arg("index"), py::arg("k0"), py::arg("E"), py::arg("Tref"), py::arg("reverse_k0"), py::arg("reverse_E"))
        .def("set_temperature",
             [](CaseSession& s, double kelvin) {
                 underHostLock([&] {
                     s.setTemperature(kelvin);
                     return 0;
                 });
             })
        .def("set_amount",
             [](CaseSession& s, const std::string& component, double amount) {
                 underHostLock([&] {
                     s.setAmount(component, amount);
                     return 0;
                 });
             })
        .def("layout",
             [](CaseSession& s, const std::string& library) {
                 const qelt::python::RatesLayout layout = underHostLock([&] { return s.ratesLayout(library); });
                 py::list comps, attrComps, attrNames, sites, segments, partners, units;
                 for (const auto& n : layout.componentNames) comps.append(n);
                 for (std::size_t j = 0; j < layout.attributeLabels.size(); ++j) {
                     const auto& l = layout.attributeLabels[j];
                     attrComps.append(l.component);
                     attrNames.append(l.attribute);
                     sites.append(l.site);
                     segments.append(l.segment);
                     partners.append(l.partnerSegment);
                     units.append(layout.attributeUnits[j]);
                 }
                 return py::make_tuple(comps, attrComps, attrNames, sites, segments, partners, units);
             })
        .def("rates",
             [](CaseSession& s, const std::string& library) {
                 qelt::python::RatesValues v = underHostLock([&] { return s.rates(library); });
                 return py::make_tuple(toArray(v.componentRates), toArray(v.attributeRates), v.messages, v.temperature,
                                       v.library);
             })
        .def("check",
             [](CaseSession& s, const std::string& library) { return underHostLock([&] { return s.check(library); }); })
        .def("simulate",
             [](CaseSession& s, const std::map<std::string, std::string>& options, const std::string& defaultLibrary,
                const std::string& plotScript, const std::string& python) {
                 qelt::python::SimulationData d =
                     underHostLock([&] { return s.simulate(options, defaultLibrary, plotScript, python); });
                 const auto& t = d.table;
                 const std::size_t nRows = t.rows.size(), nCols = t.columns.size();
                 py::array_t<double> values({static_cast<py::ssize_t>(nRows), static_cast<py::ssize_t>(nCols)});
                 double* out = values.mutable_data();
                 for (std::size_t i = 0; i < nRows; ++i)
                     for (std::size_t j = 0; j < nCols; ++j) out[i * nCols + j] = t.rows[i][j];
                 py::list names, units;
                 for (const auto& c : t.columns) {
                     names.append(c.name);
                     units.append(c.unit);
                 }
                 py::dict info;
                 info["library"] = d.library;
                 info["steps"] = d.steps;
                 info["rhs_evaluations"] = d.rhsEvaluations;
                 info["rtol"] = d.relTol;
                 info["atol"] = d.absTol;
                 info["until"] = d.until;
                 return py::make_tuple(names, units, values, d.messages, info);
             });

    m.def("load_file", &loadFile, py::arg("path"));
    m.def("load_text", &loadText, py::arg("text"), py::arg("name"));
    m.def(
        "parse_quantity",
        [](const std::string& text, const std::string& kind) { return tool::parseQuantity(text, quantityKind(kind)); },
        py::arg("text"), py::arg("kind"));
    m.def("resolve_library", &qelt::python::resolveLibrary, py::arg("requested"), py::arg("default"));
    m.def("simulate_options", [] {
        py::list out;
        for (const auto& o : qelt::simulate::runOptionTable())
            out.append(py::make_tuple(o.name, o.keywordHelp, o.defaultText));
        return out;
    });
}
