// The add-in's file version, the one constant its version resource and ks6sim --version take.
#pragma once

namespace KS6 {

inline constexpr char kFileVersion[] = "1.0.3.0";

}  // namespace KS6
