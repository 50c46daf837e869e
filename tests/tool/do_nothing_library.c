/* A kinetics library that has the seven exports of the host boundary and computes nothing:
   every routine returns at once, so every rate stays as the host laid it out (zero). The
   command must warn when it runs a case that has to give rates with such a library.
   (Built with -Wno-unused-parameter: no argument is read.) */
#include <stdint.h>

int64_t QELT_CRXNIO[156];

void QELT_IRXNIO(void) {}
void QELT_ZRXNIO(const int64_t* block) {}
void QELT_IOPACK(const int64_t* base, const void* unused, const int64_t* component, int64_t* takes_part) {}
void QELT_IOCAPK(const void* a, const void* b, const int64_t* key_a, const void* c, const int64_t* component,
                 const int64_t* key_b, int64_t* flag)
{}
void QELT_IORXWR(void) {}

/* The kinetics routine: 51 arguments by reference. */
void QELT_IONI(void* a01, void* a02, void* a03, void* a04, void* a05, void* a06, void* a07, void* a08, void* a09,
               void* a10, void* a11, void* a12, void* a13, void* a14, void* a15, void* a16, void* a17, void* a18,
               void* a19, void* a20, void* a21, void* a22, void* a23, void* a24, void* a25, void* a26, void* a27,
               void* a28, void* a29, void* a30, void* a31, void* a32, void* a33, void* a34, void* a35, void* a36,
               void* a37, void* a38, void* a39, void* a40, void* a41, void* a42, void* a43, void* a44, void* a45,
               void* a46, void* a47, void* a48, void* a49, void* a50, void* a51)
{}
