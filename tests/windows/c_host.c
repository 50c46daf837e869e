/* A host written in C, as a process simulator on Windows is: the executable itself defines
 * the host's blocks and services and exports them, loads qelt.dll by name and reaches its
 * exports by name. The library (built to find the host's names at run time) finds them in
 * this executable.
 *
 * The host knows one polymer (component 3) whose definition lists one site type and which
 * carries five of the six attributes the model requires (LSSFLOW is missing), and one reaction
 * paragraph whose integer block names component 3 as the polymer and has empty lists.
 * Built with C_HOST_WITHOUT_ISPOLY it lacks the service SHS_ISPOLY, and the library must stop
 * the process naming it before it runs anything that needs the host. */
#define QELT_HOST_DEFINITIONS
#include "qelt/host_abi.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* ---- the host's store ------------------------------------------------------------------ */

enum {
    kPolymer = 3,       /* the polymer component */
    kPolymerRecord = 7, /* record id of the polymer definition */
    kPolymerLoc = 10,   /* where that record starts in DMS_PLEX */
    kSiteList = 9,      /* record id of its site-type list */
    kSiteListLoc = 30,  /* where that list starts */
    kBlockBase = 100    /* integer-block word k is DMS_PLEX word kBlockBase + k */
};

int64_t DMS_PLEX[400];
int64_t DMS_GLOBAL[64];
double DMS_RGLOB[8] = {1e35, 1e-15};
int64_t DMS_NCOMP[4] = {3};
int64_t DMS_IPOFF1[320];
char DMS_ERROUT[800];

static int64_t* word(int64_t k) { return &DMS_PLEX[k - 1]; }

/* A HollerithName from text of up to 8 characters: two words of 4 characters and 4 blanks. */
static void hollerith(const char* text, int64_t name[2])
{
    char bytes[16];
    size_t n = strlen(text);
    memset(bytes, ' ', sizeof bytes);
    memcpy(bytes, text, n < 4 ? n : 4);
    if (n > 4) memcpy(bytes + 8, text + 4, n - 4 < 4 ? n - 4 : 4);
    memcpy(name, bytes, sizeof bytes);
}

static int sameName(const int64_t a[2], const char* text)
{
    int64_t b[2];
    hollerith(text, b);
    return a[0] == b[0] && a[1] == b[1];
}

/* ---- the host's services ---------------------------------------------------------------- */

static char lines[20][81];
static int lineCount;

__declspec(dllexport) void DMS_LOCATM(const int64_t* paragraph_id, int64_t* loc, int64_t* rloc, int64_t* extra)
{
    (void)paragraph_id;
    *loc = 1;
    *rloc = 1;
    *extra = 0;
}

__declspec(dllexport) int64_t DMS_LOCATI(const int64_t* record_id)
{
    if (*record_id == kPolymerRecord) return kPolymerLoc;
    if (*record_id == kSiteList) return kSiteListLoc;
    return 0;
}

__declspec(dllexport) int64_t
    DMS_IRRCHK(const int64_t routine_name[2], const int64_t* code_a, const int64_t* code_b, const int64_t* w1,
               const int64_t* w2, const int64_t* w3, const int64_t* w4, const int64_t* w5)
{
    (void)routine_name, (void)code_a, (void)code_b, (void)w1, (void)w2, (void)w3, (void)w4, (void)w5;
    return 1;
}

__declspec(dllexport) void DMS_ERRPRT(const int64_t* line_count)
{
    for (int64_t k = 0; k < *line_count && lineCount < 20; ++k, ++lineCount) {
        memcpy(lines[lineCount], DMS_ERROUT + 80 * k, 80);
        lines[lineCount][80] = '\0';
        printf("host message | %s\n", lines[lineCount]);
    }
}

__declspec(dllexport) void SHS_FIPOLM(int64_t* polymer_def_id) { *polymer_def_id = kPolymerRecord; }

__declspec(dllexport) int64_t SHS_LCATT(const int64_t* kind, const int64_t* component, const int64_t name[2])
{
    static const char* carried[] = {"SFLOW", "ZMOM", "LSEFLOW", "SZMOM", "SSFLOW"};
    (void)kind;
    if (*component != kPolymer) return 0;
    for (int i = 0; i < 5; ++i)
        if (sameName(name, carried[i])) return 20 + i;
    return 0;
}

__declspec(dllexport) int64_t SHS_INDX(const int64_t* list, const int64_t* count, const int64_t* value)
{
    for (int64_t k = 0; k < *count; ++k)
        if (list[k] == *value) return k + 1;
    return 0;
}

__declspec(dllexport) void SHS_UNPACK(const double* packed, const int64_t* packing_1, const int64_t* packing_2,
                                      double* full)
{
    for (int64_t c = 0; c < DMS_NCOMP[0]; ++c) full[c] = 0.0;
    for (int64_t k = 0; k < *packing_2; ++k) full[packing_1[k] - 1] = packed[k];
}

/* Key a 1 names ZMOM, which the model handles itself; any other key names MWN. */
__declspec(dllexport) void SHS_CAID(const int64_t* attr_key_a, const int64_t* component, const int64_t* attr_key_b,
                                    int64_t name[2])
{
    (void)component, (void)attr_key_b;
    hollerith(*attr_key_a == 1 ? "ZMOM" : "MWN", name);
}

#if !defined(C_HOST_WITHOUT_ISPOLY)
__declspec(dllexport) int64_t SHS_ISPOLY(const int64_t* component) { return *component == kPolymer ? -1 : 0; }
#endif

/* ---- loading the library and calling it ------------------------------------------------- */

static HMODULE library;
static int failures;

static void (*exportedRoutine(const char* name))(void)
{
    FARPROC p = GetProcAddress(library, name);
    if (!p) {
        fprintf(stderr, "c_host: qelt.dll does not export %s\n", name);
        ExitProcess(2);
    }
    return (void (*)(void))p;
}

static void expect(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "c_host: FAILED: %s\n", what);
        ++failures;
    }
}

int main(void)
{
    /* The polymer definition, its site-type list (one site type) and the paragraph's block. */
    *word(kPolymerLoc + 7) = kSiteList;
    *word(kSiteListLoc) = 1;
    *word(kBlockBase + 15) = kPolymer;

    library = LoadLibraryA("qelt.dll");
    if (!library) {
        fprintf(stderr, "c_host: cannot load qelt.dll (error %lu)\n", (unsigned long)GetLastError());
        return 2;
    }
    /* The slot table is data: its export is the table's address. */
    FARPROC tableExport = GetProcAddress(library, "QELT_CRXNIO");
    int64_t* table = NULL;
    if (tableExport) memcpy(&table, &tableExport, sizeof table);
    void (*irxnio)(void) = exportedRoutine("QELT_IRXNIO");
    void (*iorxwr)(void) = exportedRoutine("QELT_IORXWR");
    void (*zrxnio)(const int64_t*) = (void (*)(const int64_t*))exportedRoutine("QELT_ZRXNIO");
    void (*iopack)(const int64_t*, const void*, const int64_t*, int64_t*) =
        (void (*)(const int64_t*, const void*, const int64_t*, int64_t*))exportedRoutine("QELT_IOPACK");
    void (*iocapk)(const void*, const void*, const int64_t*, const void*, const int64_t*, const int64_t*, int64_t*) =
        (void (*)(const void*, const void*, const int64_t*, const void*, const int64_t*, const int64_t*,
                  int64_t*))exportedRoutine("QELT_IOCAPK");
    expect(table != NULL, "QELT_CRXNIO is exported");
    if (!table) return 1;

    irxnio();
    iorxwr();
    expect(table[10] == 15, "slot table entry 10 is the polymer's word, 15");

    /* The one missing required attribute gets its two-line message. */
    zrxnio(word(kBlockBase + 1));
    expect(lineCount == 2, "QELT_ZRXNIO emits two lines");
    expect(strncmp(lines[0], "      Component attribute \"LSSFLOW \" is required by the ionic", 61) == 0,
           "line 1 names LSSFLOW");
    expect(strncmp(lines[1], "      reaction model. Check the list of attributes on the polymer form.", 71) == 0,
           "line 2 asks to check the polymer form");

    const int64_t base = kBlockBase, polymer = kPolymer, monomer = 2, keyZmom = 1, keyMwn = 2, keyB = 0;
    int64_t takesPart = 0, flag = -7;
    iopack(&base, NULL, &polymer, &takesPart);
    expect(takesPart == 1, "the polymer takes part");
    takesPart = 0;
    iopack(&base, NULL, &monomer, &takesPart);
    expect(takesPart == 0, "component 2, in no list, does not take part");
    iocapk(NULL, NULL, &keyZmom, NULL, &polymer, &keyB, &flag);
    expect(flag == 0, "ZMOM is handled by the model (flag 0)");
    iocapk(NULL, NULL, &keyMwn, NULL, &polymer, &keyB, &flag);
    expect(flag == 1, "MWN is left to the host (flag 1)");

    if (failures) return 1;
    printf("c_host: all checks passed\n");
    return 0;
}
