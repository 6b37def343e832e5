#pragma once

#include <QString>

namespace zorvi {

// What a support person asks for first: the shell's version, the libraries it runs on (as built
// and as loaded) and the build settings it was made with, one item a line.
QString versionReport();

} // namespace zorvi
