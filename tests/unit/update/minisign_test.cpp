/*
 * Checks minisign verification against keys and signatures stored as test data, and against
 * damaged variants made from them in memory. Keys and signatures pass through two layers of
 * Base64: the whole file text is encoded once more before it is handed over, and the file's own
 * lines hold Base64 inside. Errors in the outer layer have their own kinds and texts, while errors
 * in the inner file are reported as SignatureCheck. The later tests drive MinisignVerifier in
 * steps, begin, then update in data order, then finish with the whole data, and let a HashPipeline
 * do the updates while a buffer fills.
 */
#include "update/logic/verification/minisign.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "update/logic/verification/hash_pipeline.hpp"

namespace nelv::update {
namespace {

// Signatures and keys made with the minisign tool (see data/update/README).
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(NELV_TEST_DATA_DIR) + "/update/" + name, std::ios::binary);
  // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void. A
  // missing file therefore marks the test as failed but still gives an empty string.
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string base64(std::string_view bytes) {
  // The length sodium reports includes a terminating NUL, so three bytes need five characters of
  // room: four symbols and the NUL.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// Changes the first match only. The check on the position matters because a pattern that no longer
// occurs in the test data would leave nothing edited; the replace call then throws for the
// out-of-range position.
std::string replace(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Re-encodes a signature's second line with its algorithm tag changed.
std::string with_tag(const std::string& signature_text, std::string_view tag) {
  // The encoded signature lies between the first and the second line end, and both must be
  // present.
  const std::size_t start = signature_text.find('\n') + 1;
  const std::size_t end = signature_text.find('\n', start);
  // A minisign signature line decodes to 74 bytes: a two-byte algorithm tag, an eight-byte key id
  // and a 64-byte Ed25519 signature. Only the tag is overwritten below, so key id and signature
  // stay as they were.
  std::vector<unsigned char> raw(74);
  std::size_t length = 0;
  sodium_base642bin(raw.data(), raw.size(), signature_text.data() + start, end - start, nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  raw[0] = static_cast<unsigned char>(tag[0]);
  raw[1] = static_cast<unsigned char>(tag[1]);
  std::string text = signature_text;
  return text.replace(start, end - start,
                      base64({reinterpret_cast<const char*>(raw.data()), raw.size()}));
}

// A view without a copy: the string must outlive the span. A temporary argument lasts only to the
// end of the full expression.
std::span<const unsigned char> bytes_of(const std::string& data) {
  return {reinterpret_cast<const unsigned char*>(data.data()), data.size()};
}

// GoogleTest builds a new fixture object for each test, so the files are read afresh every time.
// The members are const, and tests that need damaged data edit a copy.
class Minisign : public ::testing::Test {
 protected:
  const std::string key = fixture("test-only-key.pub");
  const std::string other_key = fixture("test-only-other-key.pub");
  const std::string payload = fixture("payload.bin");
  const std::string prehashed = fixture("payload.bin.prehashed.minisig");
  const std::string legacy = fixture("payload.bin.legacy.minisig");
  const std::string by_other_key = fixture("payload.bin.other-key.minisig");
};

TEST_F(Minisign, AcceptsWhatTheMinisignToolSigned) {
  struct Case {
    const char* name;
    std::string key_text;
    std::string signature_text;
  };
  // Besides both signature algorithms, these rows fix what is tolerated in the file layout: CRLF
  // line ends, a missing last line end and blank lines after the content.
  for (const Case& c : std::vector<Case>{
           {"prehashed", key, prehashed},
           {"legacy", key, legacy},
           {"CRLF line ends", crlf(key), crlf(prehashed)},
           {"no final line end", key.substr(0, key.size() - 1),
            prehashed.substr(0, prehashed.size() - 1)},
           {"blank lines after the content", key + "\n", legacy + "\r\n\n"},
       }) {
    auto verified =
        verify_minisign(base64(c.key_text), base64(c.signature_text), bytes_of(payload));
    EXPECT_TRUE(verified) << c.name << ": " << verified.error().text();
  }
}

// Three outcomes are kept apart: a signature made with a different key than the one given, an
// algorithm tag that is not supported, and a signature that does not match the data. The trusted
// comment is itself signed, so changing one letter of it fails like changed data does.
TEST_F(Minisign, RejectsWhatDoesNotVerify) {
  std::string flipped = payload;
  // One flipped bit is enough, as the size stays the same and only the content differs. The
  // payload must be longer than 1234 bytes for this, and longer than 2999 for the truncated row
  // below.
  flipped[1234] ^= 0x01;
  struct Case {
    const char* name;
    std::string key_text;
    std::string signature_text;
    std::string data;
    std::string_view text;
  };
  // The relabelled legacy signature carries a supported tag, so it gets past the algorithm check.
  // It fails because a legacy signature covers the data itself, while the new tag has it checked
  // against the data's hash.
  for (const Case& c : std::vector<Case>{
           {"another key", key, by_other_key, payload, kMinisignWrongKey},
           {"checked against another key", other_key, prehashed, payload, kMinisignWrongKey},
           {"flipped byte, prehashed", key, prehashed, flipped, kMinisignVerificationFailed},
           {"flipped byte, legacy", key, legacy, flipped, kMinisignVerificationFailed},
           {"truncated data", key, prehashed, payload.substr(0, 2999), kMinisignVerificationFailed},
           {"edited trusted comment", key,
            replace(prehashed, "test payload, prehashed", "test payload, prehashes"), payload,
            kMinisignVerificationFailed},
           {"legacy signature relabelled as prehashed", key, with_tag(legacy, "ED"), payload,
            kMinisignVerificationFailed},
           {"unknown signature algorithm", key, with_tag(prehashed, "Ex"), payload,
            kMinisignUnsupportedAlgorithm},
           {"unknown key algorithm", replace(key, "RWRr", "RWVr"), prehashed, payload,
            kMinisignUnsupportedAlgorithm},
       }) {
    auto verified = verify_minisign(base64(c.key_text), base64(c.signature_text), bytes_of(c.data));
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error().kind, UpdateErrorKind::SignatureCheck) << c.name;
    EXPECT_EQ(verified.error().text(), c.text) << c.name;
  }
}

// Faults in the decoded file text share one error text, whichever line they are in. Non-blank text
// after the last line is refused here, although blank lines there are accepted.
TEST_F(Minisign, MalformedFilesAreInvalidEncoding) {
  // Despite its name this is everything from the second line on, so only the leading comment line
  // is missing.
  const std::string second_line = prehashed.substr(prehashed.find('\n') + 1);
  struct Case {
    const char* name;
    std::string key_text;
    std::string signature_text;
  };
  for (const Case& c : std::vector<Case>{
           {"signature without comment lines", key, second_line},
           {"signature with a trailing line", key, prehashed + "more\n"},
           {"trusted comment without its prefix", key,
            replace(prehashed, "\ntrusted comment: ", "\ntrusted: ")},
           {"inner Base64 with a trailing blank", key, replace(prehashed, "YI+egY=", "YI+egY= ")},
           {"inner Base64 not canonical", key, replace(prehashed, "YI+egY=", "YI+egZ=")},
           {"global signature cut short", key, replace(prehashed, "Dg==", "")},
           {"key of one line", key.substr(key.find('\n') + 1), prehashed},
           {"key of the wrong length", replace(key, "RWRr45", "RWRr"), prehashed},
           {"empty key", "", prehashed},
       }) {
    auto verified =
        verify_minisign(base64(c.key_text), base64(c.signature_text), bytes_of(payload));
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error().kind, UpdateErrorKind::SignatureCheck) << c.name;
    EXPECT_EQ(verified.error().text(), kMinisignInvalidEncoding) << c.name;
  }
}

// The arguments are already encoded here, so that the outer Base64 can be damaged directly.
TEST_F(Minisign, OuterDecodingErrors) {
  const std::string good_key = base64(key);
  const std::string good_signature = base64(prehashed);
  struct Case {
    const char* name;
    std::string key_base64;
    std::string signature_base64;
    UpdateErrorKind kind;
    std::string text;
  };
  // Offsets are zero-based: "untrusted" fills 0 to 8, so the first blank is at 9. The encoded key
  // is 152 characters long, so an added line break sits at offset 152, and dropping the last
  // character leaves 151, no multiple of four. In "YR==" two symbols carry one byte, and the last
  // four bits of `R` (17, binary 010001) are not zero; the canonical spelling is "YQ==".
  for (const Case& c : std::vector<Case>{
           {"signature is the file text itself", good_key, prehashed,
            UpdateErrorKind::SignatureBase64, "invalid Base64 character ' ' at offset 9"},
           {"key with a line break", good_key + "\n", good_signature,
            UpdateErrorKind::SignatureBase64, "invalid Base64 character 0x0A at offset 152"},
           {"key without its padding", good_key.substr(0, 151), good_signature,
            UpdateErrorKind::SignatureBase64,
            "invalid Base64 length 151: padding missing or incomplete"},
           {"too much padding", good_key, "YQ===", UpdateErrorKind::SignatureBase64,
            "invalid Base64 padding at offset 2"},
           {"padding inside", good_key, "YQ==YWJj", UpdateErrorKind::SignatureBase64,
            "invalid Base64 padding at offset 2"},
           {"non-canonical trailing bits", good_key, "YR==", UpdateErrorKind::SignatureBase64,
            "non-canonical Base64: the last symbol carries bits beyond the data"},
           {"URL-safe alphabet", good_key, "-_-_", UpdateErrorKind::SignatureBase64,
            "invalid Base64 character '-' at offset 0"},
           {"signature not UTF-8", good_key, base64("untrusted comment: \xff\xfe\n"),
            UpdateErrorKind::SignatureText, ""},
           {"key not UTF-8", base64("\xc0\xaf"), good_signature, UpdateErrorKind::SignatureText,
            ""},
       }) {
    auto verified = verify_minisign(c.key_base64, c.signature_base64, bytes_of(payload));
    ASSERT_FALSE(verified) << c.name;
    EXPECT_EQ(verified.error().kind, c.kind) << c.name;
    // For text that is not UTF-8 only one part of the message is checked: it must quote the Base64
    // argument at fault. That is the signature when the key is the good one, and the key
    // otherwise.
    if (c.kind == UpdateErrorKind::SignatureText) {
      const std::string quoted =
          "\"" + (c.key_base64 == good_key ? c.signature_base64 : c.key_base64) + "\"";
      EXPECT_NE(verified.error().text().find(quoted), std::string::npos) << verified.error().text();
    } else {
      EXPECT_EQ(verified.error().text(), c.text) << c.name;
    }
  }
}

// The way the data is split into updates must not affect the result, from single bytes up to the
// whole payload at once.
TEST_F(Minisign, StreamingMatchesOneShot) {
  for (const std::string* signature : {&prehashed, &legacy}) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{1000}, payload.size()}) {
      // Both arguments are temporaries that are gone after this statement, so the verifier must
      // not keep views into them.
      auto verifier = MinisignVerifier::begin(base64(key), base64(*signature));
      ASSERT_TRUE(verifier) << verifier.error().text();
      for (std::size_t at = 0; at < payload.size(); at += chunk) {
        // The minimum shortens the last chunk when the size is no multiple of the chunk length;
        // subspan must not reach past the end.
        verifier->update(bytes_of(payload).subspan(at, std::min(chunk, payload.size() - at)));
      }
      // finish takes the whole data even when update has seen all of it. It is needed for a legacy
      // signature, which covers the data and not a hash.
      auto verified = verifier->finish(bytes_of(payload));
      EXPECT_TRUE(verified) << "chunk " << chunk << ": " << verified.error().text();
    }
  }
  // A prefix seen while downloading; the rest is hashed at the end.
  auto partly = MinisignVerifier::begin(base64(key), base64(prehashed));
  ASSERT_TRUE(partly);
  partly->update(bytes_of(payload).first(100));
  EXPECT_TRUE(partly->finish(bytes_of(payload)));
}

// The bytes given to update count: finish must fail when they differ from its own data, even
// though that data alone would verify. The second half covers an update that ran one byte past the
// data.
TEST_F(Minisign, StreamingNoticesBytesOtherThanTheData) {
  std::string other = payload;
  other[10] ^= 0x40;
  auto verifier = MinisignVerifier::begin(base64(key), base64(prehashed));
  ASSERT_TRUE(verifier);
  verifier->update(bytes_of(other));
  auto verified = verifier->finish(bytes_of(payload));
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().text(), kMinisignVerificationFailed);

  auto longer = MinisignVerifier::begin(base64(key), base64(prehashed));
  ASSERT_TRUE(longer);
  longer->update(bytes_of(payload + "x"));
  ASSERT_FALSE(longer->finish(bytes_of(payload)));
}

TEST_F(Minisign, PipelineHashesWhileTheBufferFills) {
  // As a download fills its reserved buffer: written, then published, chunk
  // by chunk; in the second round the pipeline stops half-way and the rest is
  // hashed on this thread, as when more bytes come than were announced.
  for (const std::size_t stop_at : {payload.size(), std::size_t{1500}}) {
    auto verifier = MinisignVerifier::begin(base64(key), base64(prehashed));
    ASSERT_TRUE(verifier);
    // Sized in full before the pipeline gets its span, so the storage does not move while the
    // pipeline reads from it.
    std::vector<unsigned char> buffer(payload.size());
    // Held in an optional so that it can be ended in the middle of the loop by reset.
    std::optional<HashPipeline> pipeline(std::in_place, &*verifier, std::span(buffer));
    for (std::size_t at = 0; at < payload.size(); at += 100) {
      const std::size_t end = std::min(at + 100, payload.size());
      // The copy has to come before published(end), which tells the pipeline that the bytes up to
      // `end` may be read.
      std::copy(payload.begin() + at, payload.begin() + end, buffer.begin() + at);
      if (pipeline) pipeline->published(end);
      if (pipeline && end >= stop_at) pipeline.reset();
      // The strict comparison keeps a chunk from being hashed twice. With stop_at 1500, the chunk
      // 1400 to 1500 is published and the pipeline then ends; 1500 > 1500 is false, so this thread
      // starts with the chunk at 1500. This works only if ending the pipeline leaves exactly the
      // published bytes hashed.
      if (!pipeline && end > stop_at) {
        verifier->update(std::span(buffer).subspan(at, end - at));
      }
    }
    // The pipeline must be gone before finish uses the same verifier. Resetting an optional that
    // is already empty does nothing.
    pipeline.reset();
    EXPECT_TRUE(verifier->finish(buffer)) << "stopped at " << stop_at;
  }
}

}  // namespace
}  // namespace nelv::update
