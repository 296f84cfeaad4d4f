#pragma once

#include <string>
#include <string_view>

namespace frontend {

// The caption of every message box and error box. The application sets no title of its own: it is the
// executable's file name without its folder (cut at the last '\' or '/', whichever the system wrote),
// cut at the first '.', with the first character as it is and the rest in lower case
// ("C:\KRU\RaduzizoKRU.exe" and "/opt/kru/RaduzizoKRU" give "Raduzizokru"). UTF-8 in and out.
std::string applicationTitle(std::string_view executablePath);

}  // namespace frontend
