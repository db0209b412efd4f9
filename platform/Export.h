// The library is built with hidden visibility: only what carries KS6_EXPORT is seen from outside
// (the host's dlsym and nm -D). Put it on the declaration of each of the add-in's external entries
// and add the name to platform/Export.map, which keeps everything else local.
#pragma once

#define KS6_EXPORT __attribute__((visibility("default")))
#define KS6_EXPORT_C extern "C" KS6_EXPORT
