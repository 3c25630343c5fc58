// Stands in for the engine adapter while the engine has no dictionary unit to measure.
#include "checkers.h"

namespace bench {

std::unique_ptr<TextChecker> make_lexicon(const std::string&) { return nullptr; }

}  // namespace bench
