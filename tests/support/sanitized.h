// Whether this program is built with AddressSanitizer: its runtime reports a crash itself and
// ends the process with an error, and no address-space limit can apply to it.
#pragma once

inline bool Sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
    return __has_feature(address_sanitizer);
#else
    return false;
#endif
}
