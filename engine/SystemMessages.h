#pragma once

namespace dbu {

// The operating system's error texts in English whatever the user's
// language: they go to stderr and into run records, which are English (the
// window says things in Russian itself). Call once, after the application
// object, which takes the locale from the environment.
void useEnglishSystemMessages();

} // namespace dbu
