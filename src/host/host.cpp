/*
 * Turns typed C++ calls into the host's calling form, where scalars go by address and results come
 * back through pointers or as integers. Names travel as two-word Hollerith values, and store
 * positions are 1-based, so each read subtracts one. Messages take two steps: a MessageCheck is
 * put to the host, and only if its answer passes are the lines laid out in the shared text buffer
 * and printed.
 */
#include "host/host.h"

#include <algorithm>
#include <cstring>

#include "host/runtime_binding.h"  // the host's names, bound by the loader or at run time

namespace qelt::host {

std::string HollerithName::text8() const
{
    // Only the first four bytes of each word carry text, so the halves are joined without their
    // filler: "SFLO    " and "W       " give "SFLOW   ".
    std::string s;
    for (int half = 0; half < 2; ++half) {
        char bytes[8];
        std::memcpy(bytes, &words_[static_cast<std::size_t>(half)], 8);
        s.append(bytes, 4);
    }
    return s;
}

std::string HollerithName::text() const
{
    std::string s = text8();
    // For an all-blank name the search returns npos, and npos + 1 wraps to 0, so the whole string
    // is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::int64_t plexInt(std::int64_t k) { return DMS_PLEX[k - 1]; }

double plexReal(std::int64_t k)
{
    double v;
    // The store is declared as integers, so the bits are copied; a plain conversion would turn the
    // bit pattern into a number.
    std::memcpy(&v, &DMS_PLEX[k - 1], sizeof v);
    return v;
}

const std::int64_t* plexAddress(std::int64_t k) { return &DMS_PLEX[k - 1]; }

std::int64_t componentCount() { return DMS_NCOMP[0]; }
double largestReal() { return DMS_RGLOB[0]; }
double epsilon() { return DMS_RGLOB[1]; }
// The block entry is an offset and c counts from 1: with offset 100, component 3 is store word
// 103, which is DMS_PLEX[102].
double componentMolWeight(std::int64_t c) { return plexReal(DMS_IPOFF1[305] + c); }

ParagraphLocation locateParagraph(std::int64_t paragraphId)
{
    ParagraphLocation p;
    DMS_LOCATM(&paragraphId, &p.loc, &p.rloc, &p.extra);
    return p;
}

std::int64_t locateRecord(std::int64_t recordId) { return DMS_LOCATI(&recordId); }

std::int64_t polymerDefinitionId()
{
    // Starting from 0 makes the result read as "no polymer" if the service leaves the id
    // unwritten.
    std::int64_t id = 0;
    SHS_FIPOLM(&id);
    return id;
}

std::int64_t attributeOffset(std::int64_t component, const HollerithName& name)
{
    const std::int64_t kind = 1;
    return SHS_LCATT(&kind, &component, name.words());
}

std::int64_t indexOf(const std::int64_t* list, std::int64_t count, std::int64_t value)
{
    return SHS_INDX(list, &count, &value);
}

void unpack(const double* packed, const std::int64_t* packing1, const std::int64_t* packing2, double* full)
{
    SHS_UNPACK(packed, packing1, packing2, full);
}

HollerithName attributeName(const std::int64_t* keyA, const std::int64_t* component, const std::int64_t* keyB)
{
    HollerithName name;
    SHS_CAID(keyA, component, keyB, name.words());
    return name;
}

// Only the lowest bit decides, so 1 and -1 both mean true and 2 means false.
bool isPolymer(std::int64_t component) { return (SHS_ISPOLY(&component) & 1) != 0; }

MessageCheck missingAttributeCheck()
{
    return {HollerithName::fromText("ZRXNIO"), 1, 1, {DMS_GLOBAL[5], DMS_GLOBAL[7], 0, 0, 2}, true};
}

MessageCheck noPolymerCheck()
{
    return {HollerithName::fromText("IONI"), 3, 1, {DMS_GLOBAL[5], DMS_GLOBAL[45], DMS_GLOBAL[7], 0, 2}, true};
}

MessageCheck reactionPhaseCheck()
{
    return {HollerithName::fromText("QELT"), 3, 30, {DMS_GLOBAL[5], DMS_GLOBAL[7], 0, 0, 2}, true};
}

MessageCheck inputCheck(std::int64_t codeA, std::int64_t codeB)
{
    return {
        HollerithName::fromText("QELT"), codeA, codeB, {DMS_GLOBAL[17], DMS_GLOBAL[44], DMS_GLOBAL[7], 0, 2}, false};
}

bool mayReport(const MessageCheck& c)
{
    const std::int64_t answer = DMS_IRRCHK(c.routine.words(), &c.codeA, &c.codeB, &c.words[0], &c.words[1], &c.words[2],
                                           &c.words[3], &c.words[4]);
    // An answer of 2 passes an input check but is refused by the other checks, which accept 1
    // alone.
    return c.allowedOnlyWhenOne ? answer == 1 : answer != 0;
}

void emit(std::initializer_list<MessageLine> lines)
{
    constexpr std::size_t kWidth = 80;
    constexpr std::int64_t kMaxLines = 10;
    std::int64_t n = 0;
    for (const MessageLine& line : lines) {
        // The buffer holds 800 characters, ten lines of 80; an eleventh line would be written past
        // its end, so further lines are dropped.
        if (n == kMaxLines) break;
        char* out = DMS_ERROUT + n * static_cast<std::int64_t>(kWidth);
        std::memset(out, ' ', kWidth);
        std::size_t at = static_cast<std::size_t>(std::max(line.indent, 0));
        for (std::string_view piece : line.pieces) {
            for (char ch : piece) {
                // The position keeps counting past column 80 while nothing more is stored, so long
                // text is cut and never runs into the next line.
                if (at < kWidth) out[at] = ch;
                ++at;
            }
        }
        ++n;
    }
    DMS_ERRPRT(&n);
}

bool report(const MessageCheck& check, std::initializer_list<MessageLine> lines)
{
    // The question comes first, so a refused message leaves the text buffer untouched.
    if (!mayReport(check)) return false;
    emit(lines);
    return true;
}

}  // namespace qelt::host
