/* Built with the flags of the installed pkg-config file: the C header and libqelt.so. */
#include <qelt/qelt.h>
#include <stdio.h>

int main(void)
{
    QELT_IRXNIO();
    if (QELT_CRXNIO[4] != 3 || QELT_CRXNIO[155] != 177) return 1;
    puts("c consumer: slot table ok");
    return 0;
}
