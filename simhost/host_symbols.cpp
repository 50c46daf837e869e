// The host symbols the kinetics library leaves undefined: global blocks and services, with
// C linkage and the declarations of qelt/host_abi.h, over the stand-in's word store.
#include <algorithm>
#include <cstring>

#include "qelt/host_abi.h"
#include "state.h"

using qelt::simhost::ServiceCall;
using qelt::simhost::detail::State;
using qelt::simhost::detail::state;

extern "C" {

int64_t DMS_PLEX[qelt::simhost::detail::kPlexWords] = {};
int64_t DMS_GLOBAL[64] = {};
double DMS_RGLOB[8] = {};
int64_t DMS_NCOMP[4] = {};
int64_t DMS_IPOFF1[320] = {};
// Room for ten message lines of 80 characters, without terminators.
char DMS_ERROUT[800] = {};

// An unknown id is no error: both locations are then 1, the first word of the store, so the caller
// gets an index it can read. The call is logged in either case.
void DMS_LOCATM(const int64_t* paragraph_id, int64_t* loc, int64_t* rloc, int64_t* extra)
{
    State& st = state();
    st.serviceRecords.push_back({"DMS_LOCATM", *paragraph_id});
    const auto it = st.paragraphs.find(*paragraph_id);
    if (it == st.paragraphs.end()) {
        *loc = 1;
        *rloc = 1;
    } else {
        *loc = it->second.loc;
        *rloc = it->second.rloc;
    }
    *extra = *paragraph_id;
}

// Finds the records that definePolymer entered, and answers 1 for an unknown id, as DMS_LOCATM
// does.
int64_t DMS_LOCATI(const int64_t* record_id)
{
    State& st = state();
    st.serviceRecords.push_back({"DMS_LOCATI", *record_id});
    const auto it = st.records.find(*record_id);
    return it == st.records.end() ? 1 : it->second;
}

int64_t DMS_IRRCHK(const int64_t routine_name[2], const int64_t* code_a, const int64_t* code_b, const int64_t* w1,
                   const int64_t* w2, const int64_t* w3, const int64_t* w4, const int64_t* w5)
{
    State& st = state();
    st.serviceRecords.push_back({"DMS_IRRCHK", 0});
    // The arguments are copied by value, since the caller may reuse the storage behind the
    // pointers once the call returns.
    qelt::simhost::IrrchkCall call;
    call.routine = qelt::simhost::detail::decodeName(routine_name);
    call.codeA = *code_a;
    call.codeB = *code_b;
    call.words = {*w1, *w2, *w3, *w4, *w5};
    st.irrchkCalls.push_back(call);
    // Scripted answers go out from front to back, then the default takes over: a script of 0, 1
    // with default 2 answers 0, 1, 2, 2. The call is logged before this, whatever the answer.
    if (st.irrchkScript.empty()) return st.irrchkDefault;
    const int64_t answer = st.irrchkScript.front();
    st.irrchkScript.pop_front();
    return answer;
}

void DMS_ERRPRT(const int64_t* line_count)
{
    State& st = state();
    st.serviceRecords.push_back({"DMS_ERRPRT", *line_count});
    st.errprtCounts.push_back(*line_count);
    // DMS_ERROUT has room for ten lines, so the count is clamped before any copy; the log above
    // keeps the count as it was asked for. A count of 2 copies characters 0 to 79 and 80 to 159,
    // and each line keeps its trailing blanks.
    const int64_t n = std::clamp<int64_t>(*line_count, 0, 10);
    for (int64_t k = 0; k < n; ++k) st.messageLines.emplace_back(DMS_ERROUT + 80 * k, 80);
}

void SHS_FIPOLM(int64_t* polymer_def_id)
{
    State& st = state();
    st.serviceRecords.push_back({"SHS_FIPOLM", 0});
    *polymer_def_id = st.hasPolymer ? st.polymerDefId : st.noPolymerAnswer;
}

// The first argument has no effect on the answer. The result is the offset from the attribute
// table, or 0 if the component lacks the attribute.
int64_t SHS_LCATT(const int64_t* /*kind*/, const int64_t* component, const int64_t name[2])
{
    state().serviceRecords.push_back({"SHS_LCATT", *component});
    return qelt::simhost::detail::attributeOffset(*component, {name[0], name[1]});
}

// Gives the position of the first match, counted from 1, so that 0 can mean not found. A count of
// zero or below also gives 0.
int64_t SHS_INDX(const int64_t* list, const int64_t* count, const int64_t* value)
{
    State& st = state();
    st.serviceRecords.push_back({"SHS_INDX", *value});
    ++st.indxCalls;
    for (int64_t k = 0; k < *count; ++k)
        if (list[k] == *value) return k + 1;
    return 0;
}

void SHS_UNPACK(const double* packed, const int64_t* packing_1, const int64_t* packing_2, double* full)
{
    state().serviceRecords.push_back({"SHS_UNPACK", 0});
    // All components are zeroed first, because the packed list names just some of them. The output
    // must have DMS_NCOMP[0] places.
    for (int64_t c = 0; c < DMS_NCOMP[0]; ++c) full[c] = 0.0;
    // Entries of packing_1 are component numbers from 1: packed {0.25, 0.75} with packing_1 {3, 1}
    // and three components gives {0.75, 0, 0.25}.
    for (int64_t k = 0; k < *packing_2; ++k) full[packing_1[k] - 1] = packed[k];
}

void SHS_CAID(const int64_t* attr_key_a, const int64_t* component, const int64_t* attr_key_b, int64_t name[2])
{
    State& st = state();
    st.serviceRecords.push_back({"SHS_CAID", *component});
    const auto it = st.attributeKeys.find({*attr_key_a, *component, *attr_key_b});
    // An unknown key is encoded as an empty name, so the caller receives two blank words and not
    // an error.
    const auto words = qelt::simhost::detail::encodeName(it == st.attributeKeys.end() ? std::string() : it->second);
    name[0] = words[0];
    name[1] = words[1];
}

int64_t SHS_ISPOLY(const int64_t* component)
{
    State& st = state();
    st.serviceRecords.push_back({"SHS_ISPOLY", *component});
    const int64_t c = *component;
    // The range test comes first and guards the index, so a number outside the components is
    // answered as no polymer. True is given as -1.
    const bool polymer = c >= 1 && c <= static_cast<int64_t>(st.components.size())
                         && st.components[static_cast<std::size_t>(c - 1)].polymer;
    return polymer ? -1 : 0;
}

}  // extern "C"

namespace qelt::simhost::detail {

// Returns a reference, so callers can both read and write the word. The location is not
// range-checked and must lie within 1 to kPlexWords.
std::int64_t& plex(std::int64_t k) { return DMS_PLEX[k - 1]; }

// Copies the bits of the double into the integer word; a plain assignment would convert the value
// and lose its fraction.
void putReal(std::int64_t k, double v) { std::memcpy(&DMS_PLEX[k - 1], &v, sizeof v); }

void resetStore(std::int64_t top)
{
    std::memset(DMS_PLEX, 0, static_cast<std::size_t>(std::min(top, kPlexWords)) * sizeof(std::int64_t));
    // Distinct, recognisable global words, so a test sees which ones reach DMS_IRRCHK.
    for (int k = 1; k <= 64; ++k) DMS_GLOBAL[k - 1] = 1000 + k;
    std::fill(std::begin(DMS_RGLOB), std::end(DMS_RGLOB), 0.0);
    DMS_RGLOB[0] = qelt::simhost::kDefaultLargestReal;
    DMS_RGLOB[1] = qelt::simhost::kDefaultEpsilon;
    std::fill(std::begin(DMS_NCOMP), std::end(DMS_NCOMP), 0);
    std::fill(std::begin(DMS_IPOFF1), std::end(DMS_IPOFF1), 0);
    DMS_IPOFF1[305] = kMolWeightOffset;
    std::memset(DMS_ERROUT, ' ', sizeof DMS_ERROUT);
}

}  // namespace qelt::simhost::detail
