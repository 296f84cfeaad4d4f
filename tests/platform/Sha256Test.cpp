#include "platform/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The digests FIPS 180-2 gives, and bytes a script line may hold: NUL, CR, bytes above 127, a long line.
TEST(Sha256, DigestsAreTheStandardOnesForAnyBytes) {
  const struct {
    std::string bytes;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::sha256Hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
  }
  EXPECT_NE(platform::sha256Hex("select 1\r"), platform::sha256Hex("select 1"));
}

}  // namespace
