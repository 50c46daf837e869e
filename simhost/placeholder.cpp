// Placeholder until the stand-in's host symbols land.
#include <cstdint>
extern "C" {
int64_t DMS_PLEX[1] = {};
}
