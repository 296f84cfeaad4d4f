/*
 * Ends an error message with a full stop where its last byte calls for one.
 */
#include "frontend/ErrorBoxText.h"

namespace frontend {

std::string errorBoxText(std::string_view message) {
  std::string text(message);
  // Compared unsigned, so a final non-ASCII UTF-8 byte (0x80 or above) counts as above '.'.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text += '.';
  }
  return text;
}

}  // namespace frontend
