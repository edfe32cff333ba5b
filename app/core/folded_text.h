#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillfern {

// Text in the form used for matching regardless of case: case-folded, then in Unicode
// compatibility composed form, so that "Straße" meets "STRASSE" and a full-width letter meets
// its ASCII one. Invalid UTF-8 gives "".
std::string foldText(std::string_view text);

// The words of typed text, each folded: split at white space, empty words dropped.
std::vector<std::string> foldedWords(std::string_view text);

}  // namespace quillfern
