// The host's blocks and services as the library's host access reaches them. Normally they are
// the names of qelt/host_abi.h, bound by the loader. A Windows build with run-time host
// binding instead looks every name up, on first use, among the modules already loaded in the
// process (the executable first), and the names below stand for the addresses it found.
#pragma once

#include <cstdint>

#include "qelt/host_abi.h"

#if defined(QELT_HOST_RUNTIME_BINDING)

namespace qelt::host {

/// The host's names as found in the process: the blocks' addresses and the services.
struct BoundHost {
    std::int64_t* plex;    ///< DMS_PLEX
    std::int64_t* global;  ///< DMS_GLOBAL (64)
    double* rglob;         ///< DMS_RGLOB (8)
    std::int64_t* ncomp;   ///< DMS_NCOMP (4)
    std::int64_t* ipoff1;  ///< DMS_IPOFF1 (320)
    char* errout;          ///< DMS_ERROUT (800)
    decltype(&::DMS_LOCATM) locatm;
    decltype(&::DMS_LOCATI) locati;
    decltype(&::DMS_IRRCHK) irrchk;
    decltype(&::DMS_ERRPRT) errprt;
    decltype(&::SHS_FIPOLM) fipolm;
    decltype(&::SHS_LCATT) lcatt;
    decltype(&::SHS_INDX) indx;
    decltype(&::SHS_UNPACK) unpack;
    decltype(&::SHS_CAID) caid;
    decltype(&::SHS_ISPOLY) ispoly;
};

/// Every host name, looked up once on the first call. A name that no loaded module exports
/// stops the process with a message naming it: the library cannot work without it.
const BoundHost& boundHost();

}  // namespace qelt::host

#define DMS_PLEX (::qelt::host::boundHost().plex)
#define DMS_GLOBAL (::qelt::host::boundHost().global)
#define DMS_RGLOB (::qelt::host::boundHost().rglob)
#define DMS_NCOMP (::qelt::host::boundHost().ncomp)
#define DMS_IPOFF1 (::qelt::host::boundHost().ipoff1)
#define DMS_ERROUT (::qelt::host::boundHost().errout)
#define DMS_LOCATM (::qelt::host::boundHost().locatm)
#define DMS_LOCATI (::qelt::host::boundHost().locati)
#define DMS_IRRCHK (::qelt::host::boundHost().irrchk)
#define DMS_ERRPRT (::qelt::host::boundHost().errprt)
#define SHS_FIPOLM (::qelt::host::boundHost().fipolm)
#define SHS_LCATT (::qelt::host::boundHost().lcatt)
#define SHS_INDX (::qelt::host::boundHost().indx)
#define SHS_UNPACK (::qelt::host::boundHost().unpack)
#define SHS_CAID (::qelt::host::boundHost().caid)
#define SHS_ISPOLY (::qelt::host::boundHost().ispoly)

#endif
