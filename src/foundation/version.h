// Library version, as reported to the host and written to the log.
#ifndef VELQARA_FOUNDATION_VERSION_H_
#define VELQARA_FOUNDATION_VERSION_H_

namespace velqara {

// "major.minor.release.build"; a static, NUL-terminated string.
extern const char kLibraryVersion[];

}  // namespace velqara

#endif  // VELQARA_FOUNDATION_VERSION_H_
