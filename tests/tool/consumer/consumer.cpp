// Links libqelt.so and the stand-in from an installed package: fills the slot table and
// registers a component with the stand-in.
#include <qelt/qelt.h>
#include <qelt/simhost.h>

#include <cstdio>

int main()
{
    QELT_IRXNIO();
    // documented slot values: entry 4 is word 3, entry 155 word 177, entry 13 stays 0
    if (QELT_CRXNIO[4] != 3 || QELT_CRXNIO[155] != 177 || QELT_CRXNIO[13] != 0) return 1;
    auto& host = qelt::simhost::Host::instance();
    host.reset();
    if (host.addComponent("STY", 104.15) != 1 || host.componentIndex("STY") != 1) return 2;
    std::puts("consumer: slot table and stand-in ok");
    return 0;
}
