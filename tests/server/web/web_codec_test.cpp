// The decoders of untrusted input: forms and queries, Base64, PNG structure, coin amounts.
#include <gtest/gtest.h>

#include "server/web/web_codec.h"
#include "server/web/test_png.h"

namespace ludo::server::web {
namespace {

// Feeds good and malformed text to the decoders for forms, Base64, PNG structure and coin amounts,
// and expects an empty result for bad input instead of a partly decoded one. The cases share no
// state and can run in any order. Limits are probed at the value just past the bound, and where
// the bound itself is accepted that is often checked too.
TEST(WebCodec, FormDecodingCases) {
    struct Case {
        const char* text;
        bool ok;
        FormFields fields;
    };
    const Case cases[] = {
        {"", true, {}},
        {"a=1&b=two", true, {{"a", "1"}, {"b", "two"}}},
        {"name=a+b%20c&e=%26%3D", true, {{"name", "a b c"}, {"e", "&="}}},
        {"flag&x=", true, {{"flag", ""}, {"x", ""}}},
        {"&&a=1&", true, {{"a", "1"}}},
        {"a=%2", false, {}},
        {"a=%zz", false, {}},
        {"a=%", false, {}},
        {"a=b=c", true, {{"a", "b=c"}}},
    };
    for (const auto& c : cases) {
        auto got = decodeForm(c.text);
        // Must be an ASSERT: *got below is valid only once has_value() has matched an expected
        // true.
        ASSERT_EQ(got.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(*got, c.fields) << c.text;
        }
    }
}

TEST(WebCodec, FormBoundsFieldCountAndNameLength) {
    std::string many;
    // Fields f0 to f64 make 65, which is refused. For names, 64 characters pass and 65 fail.
    for (int i = 0; i < 65; ++i) many += "f" + std::to_string(i) + "=1&";
    EXPECT_FALSE(decodeForm(many).has_value());
    EXPECT_FALSE(decodeForm(std::string(65, 'n') + "=1").has_value());
    EXPECT_TRUE(decodeForm(std::string(64, 'n') + "=1").has_value());
}

TEST(WebCodec, Base64RoundTripsAndRefusesMalformedText) {
    // Lengths 0 to 3 go through each padding form. The last value needs its explicit length of 10,
    // since it begins with a NUL byte.
    for (std::string bytes : {std::string(), std::string("f"), std::string("fo"), std::string("foo"),
                              std::string("\x00\xff\x10 binary", 10)}) {
        auto back = decodeBase64(encodeBase64(bytes), 100);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, bytes);
    }
    EXPECT_EQ(*decodeBase64("Zm9v\nYmFy", 100), "foobar");
    // "Zh==" has good length and padding, but the bits left over after its one byte are not zero.
    for (const char* bad : {"Zm9", "Zm9v=", "Zg==Zg==", "Zm9v!", "Zh==", "Z==="})
        EXPECT_FALSE(decodeBase64(bad, 100).has_value()) << bad;
    // Eight characters decode to 6 bytes, one more than the 5 allowed.
    EXPECT_FALSE(decodeBase64("Zm9vYmFy", 5).has_value());  // over the size bound
}

TEST(WebCodec, PngStructureIsChecked) {
    const std::string png = test::makePng(40, 30);
    auto info = inspectPng(png);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->width, 40u);
    EXPECT_EQ(info->height, 30u);
    EXPECT_FALSE(inspectPng(png.substr(0, png.size() - 1)));  // cut short
    EXPECT_FALSE(inspectPng(png + "x"));                      // bytes after IEND
    std::string flipped = png;
    // Offset 20 is the first height byte, after 8 of signature, 4 of length, 4 of type and 4 of
    // width.
    flipped[20] ^= 1;  // inside IHDR: the CRC no longer matches
    EXPECT_FALSE(inspectPng(flipped));
    EXPECT_FALSE(inspectPng("GIF89a and then some more bytes to pass the length"));
    // The CRCs are right here, so the refusal comes from the zero width.
    EXPECT_FALSE(inspectPng(test::makePng(0, 10)));
}

TEST(WebCodec, CoinAmountsAreWholeNumbers) {
    EXPECT_EQ(parseCoins("0"), 0);
    EXPECT_EQ(parseCoins("250"), 250);
    EXPECT_EQ(parseCoins("999999999"), 999999999);
    for (const char* bad : {"", "-5", "+5", "1.5", " 5", "5 ", "1e3", "1000000000", "abc"})
        EXPECT_FALSE(parseCoins(bad).has_value()) << bad;
}

}  // namespace
}  // namespace ludo::server::web
