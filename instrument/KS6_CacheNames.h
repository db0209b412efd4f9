// The names of the download cache, in one place: its folder in the user data's Temp folder and the
// files in that folder. The add-in writes and reads them (KS6_DownloadCache.cpp); qmhost's start
// looks at the same names for symbolic links, so this header includes nothing.
#pragma once

namespace KS6::CacheNames {

// The folder, in the user data's Temp folder.
inline constexpr char kFolder[] = "KESTA_6XX-VELTRONA";

// The pair: the raw header records and the raw data records of the last download.
inline constexpr char kHeader[] = "KESTA_6XX-VELTRONA_Header_data";
inline constexpr char kMeasure[] = "KESTA_6XX-VELTRONA_Measure_data";
// A replacement on its way: both new files beside the pair, then the new measure file under its
// committed name, which says that both are whole.
inline constexpr char kNewHeader[] = "KESTA_6XX-VELTRONA_Header_data.new";
inline constexpr char kNewMeasure[] = "KESTA_6XX-VELTRONA_Measure_data.new";
inline constexpr char kCommittedMeasure[] = "KESTA_6XX-VELTRONA_Measure_data.committed";
// The folder's lock file, which stays.
inline constexpr char kLock[] = "KESTA_6XX-VELTRONA.lock";

// Every file the add-in writes in the folder.
inline constexpr const char* kFiles[] = {kHeader, kMeasure, kNewHeader, kNewMeasure, kCommittedMeasure, kLock};

}  // namespace KS6::CacheNames
