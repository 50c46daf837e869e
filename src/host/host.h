// Typed access to the host: its word store and global blocks, its polymer services and its
// message service. Everything else in the library reaches the host through here, so this is
// the only code that touches a DMS_ or SHS_ symbol.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qelt::host {

/// A host name of up to eight characters: two 8-byte words, each four ASCII characters then
/// four blanks, first character at the lowest address ("SFLOW" is "SFLO    " "W       ").
class HollerithName {
public:
    constexpr HollerithName() = default;
    constexpr HollerithName(std::int64_t w1, std::int64_t w2) : words_{w1, w2} {}

    /// Encodes a name of at most eight characters (the rest is blank-filled).
    static constexpr HollerithName fromText(std::string_view text)
    {
        std::int64_t w[2] = {0, 0};
        for (int half = 0; half < 2; ++half) {
            std::uint64_t bits = 0;
            for (int k = 7; k >= 0; --k) {
                const std::size_t at = static_cast<std::size_t>(half * 4 + k);
                const char ch = (k < 4 && at < text.size()) ? text[at] : ' ';
                bits = (bits << 8) | static_cast<unsigned char>(ch);
            }
            w[half] = static_cast<std::int64_t>(bits);
        }
        return HollerithName(w[0], w[1]);
    }

    const std::int64_t* words() const { return words_.data(); }
    std::int64_t* words() { return words_.data(); }

    /// The name as eight characters: the two four-character halves, blanks kept.
    std::string text8() const;
    /// The name without trailing blanks.
    std::string text() const;

    friend constexpr bool operator==(const HollerithName& a, const HollerithName& b)
    {
        return a.words_[0] == b.words_[0] && a.words_[1] == b.words_[1];
    }

private:
    std::array<std::int64_t, 2> words_{};
};

// ---- word store and global blocks -------------------------------------------------------

/// DMS_PLEX word k (1-based) as an integer.
std::int64_t plexInt(std::int64_t k);
/// DMS_PLEX word k read as a real (its 8 bytes copied).
double plexReal(std::int64_t k);
/// Address of DMS_PLEX word k, for services that take an array in the store.
const std::int64_t* plexAddress(std::int64_t k);
/// The host's component count NCC (DMS_NCOMP word 1).
std::int64_t componentCount();
/// The largest valid real (DMS_RGLOB word 1).
double largestReal();
/// epsilon: the smallest significant value (DMS_RGLOB word 2); fractions, flows, volumes and
/// concentrations below it count as zero.
double epsilon();
/// The host's molecular weight of component c [kg/kmol].
double componentMolWeight(std::int64_t c);

// ---- services ----------------------------------------------------------------------------

struct ParagraphLocation {
    std::int64_t loc = 0;    ///< header word k is DMS_PLEX word loc + k
    std::int64_t rloc = 0;   ///< real-block word 1 is DMS_PLEX word rloc
    std::int64_t extra = 0;  ///< written by the host, means nothing here
};

ParagraphLocation locateParagraph(std::int64_t paragraphId);
/// Location of a record in DMS_PLEX (DMS_LOCATI).
std::int64_t locateRecord(std::int64_t recordId);
/// The polymer definition's record id; 0 or less when the simulation has no polymer.
std::int64_t polymerDefinitionId();
/// Offset p of an attribute of a component (value k is stream_vector element p + k), 0 when
/// the component does not carry it.
std::int64_t attributeOffset(std::int64_t component, const HollerithName& name);
/// 1-based position of value among list[0..count-1], 0 when absent (SHS_INDX).
std::int64_t indexOf(const std::int64_t* list, std::int64_t count, std::int64_t value);
/// Unpacks a packed composition into full, indexed by component (SHS_UNPACK).
void unpack(const double* packed, const std::int64_t* packing1, const std::int64_t* packing2, double* full);
/// The name of the attribute that the host's three keys identify (SHS_CAID).
HollerithName attributeName(const std::int64_t* keyA, const std::int64_t* component, const std::int64_t* keyB);
/// Whether a component is a polymer (SHS_ISPOLY, bit 0 of the logical).
bool isPolymer(std::int64_t component);

// ---- messages ----------------------------------------------------------------------------

/// One question to the host's message service: may lines be written now?
struct MessageCheck {
    HollerithName routine;
    std::int64_t codeA = 0;
    std::int64_t codeB = 0;
    std::array<std::int64_t, 5> words{};  ///< w1..w5, global words and constants
    bool allowedOnlyWhenOne = true;       ///< true: allowed when the answer is 1; false: when it is not 0
};

/// Missing attribute found by the input-time check (routine ZRXNIO, codes 1, 1).
MessageCheck missingAttributeCheck();
/// No polymer definition in the kinetics call (routine IONI, codes 3, 1).
MessageCheck noPolymerCheck();
/// Missing reaction phase (routine QELT, codes 3, 30).
MessageCheck reactionPhaseCheck();
/// Input checks of the model body (routine QELT, the given codes).
MessageCheck inputCheck(std::int64_t codeA, std::int64_t codeB);

/// Asks DMS_IRRCHK and applies the check's rule to its answer.
bool mayReport(const MessageCheck& check);

/// One message line: `indent` blanks followed by the pieces, with nothing between them.
struct MessageLine {
    int indent = 0;
    std::initializer_list<std::string_view> pieces;
};

/// Writes the lines into DMS_ERROUT from line 1 (each blank-padded or cut to 80 characters)
/// and calls DMS_ERRPRT with their number.
void emit(std::initializer_list<MessageLine> lines);

/// Asks, and emits the lines when allowed. Returns whether they were written.
bool report(const MessageCheck& check, std::initializer_list<MessageLine> lines);

}  // namespace qelt::host
