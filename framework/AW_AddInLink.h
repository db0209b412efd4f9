// The link record that the host hands to SORVA, the host's service table and the add-in's
// export table. Field order is fixed; pointer fields are pointer-sized.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

namespace AW {

// Identity of an object on the other side of the link (a host object, a link handle).
using TLinkHandle = std::intptr_t;

struct CAddInLink;

// Services 0 to 4 of the host, in table order.
struct CHostServices {
    using TCheckInterface = BOOL(AW_STDCALL*)(std::uint32_t tag, std::int32_t version);
    using TFactory = void*(AW_STDCALL*)(TLinkHandle hostHandle);
    using TRegisterClass = void(AW_STDCALL*)(CAddInLink* link, const char* typeName, TFactory factory);
    using TGetClassID = std::int32_t(AW_STDCALL*)(CAddInLink* link, const char* typeName);
    using TConnect = TLinkHandle(AW_STDCALL*)(void* addIn, TLinkHandle hostHandle);
    using TGetFunction = void*(AW_STDCALL*)(const char* hostClass, const char* method);

    TCheckInterface CheckInterface;
    TRegisterClass RegisterClass;
    TGetClassID GetClassID;
    TConnect Connect;
    TGetFunction GetFunction;
};

// The add-in's one-entry table: the export lookup.
struct CAddInExports {
    using TLookup = void*(AW_STDCALL*)(const char* className, const char* functionName);
    TLookup Lookup;
};

// The texts of the record are the host's UnicodeString variables. Our UnicodeString is not
// pointer-sized, so the record holds the addresses of those variables.
struct CAddInLink {
    std::uint32_t hostReserved[2];
    UnicodeString* hostFrameworkName;
    TLinkHandle hostHandle;
    CHostServices* services;
    std::uint32_t interfaceTag;
    std::int32_t interfaceVersion;
    UnicodeString* addInName;
    void* addIn;
    CAddInExports* exports;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(CAddInLink, hostFrameworkName) == 8);
static_assert(offsetof(CAddInLink, hostHandle) == 12);
static_assert(offsetof(CAddInLink, services) == 16);
static_assert(offsetof(CAddInLink, interfaceTag) == 20);
static_assert(offsetof(CAddInLink, interfaceVersion) == 24);
static_assert(offsetof(CAddInLink, addInName) == 28);
static_assert(offsetof(CAddInLink, addIn) == 32);
static_assert(offsetof(CAddInLink, exports) == 36);
static_assert(sizeof(CAddInLink) == 40);
#endif

// "A+FS" read as one little-endian 32-bit value, in interface version 1100.
constexpr std::uint32_t kInterfaceTag = 0x53462B41;
constexpr std::int32_t kInterfaceVersion = 1100;

// The record of an accepted handshake; null before it.
CAddInLink* GetLinkRecord();
void SetLinkRecord(CAddInLink* link);

// The record's host handle, 0 while unlinked.
TLinkHandle GetHostHandle();

// The add-in's export table, as written into the record.
CAddInExports* GetAddInExports();

}  // namespace AW
