// The data tree's one query: a map's value by key.
#include "case/document.h"

namespace qelt::tool {

const Node* Node::find(const std::string& key) const
{
    for (const MapEntry& e : entries)
        if (e.key.isScalar() && e.key.text == key) return &e.value;
    return nullptr;
}

}  // namespace qelt::tool
