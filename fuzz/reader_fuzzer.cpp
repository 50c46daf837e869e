// The case reader on raw bytes: any text (not only YAML) must end in a case or in a
// CaseError, within the time and memory a run allows, never in a crash, a hang or an
// allocation without bound. The seed corpus is the shipped cases.
#include <cstddef>
#include <cstdint>
#include <string>

#include "case/case.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const qelt::tool::Case c = qelt::tool::loadCaseFromString(text, "fuzz.yaml");
        (void)c;
    } catch (const qelt::tool::CaseError&) {
        // a bad case file, reported with its position: the expected outcome for most inputs
    }
    return 0;
}
