// The ydr command as a user runs it: output, exit status and messages.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/rsa_key_text.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace {

using ydr::test::RunProcess;

struct Case {
  std::vector<std::string> args;
  int status;
  const char *out;  // exact standard output; null: not checked
};

TEST(ToolTest, NumstrPrintsLabels) {
  const Case cases[] = {
      {{"numstr", "4", "27"}, 0, "A\n"},
      {{"numstr", "latin-upper", "27", "--extended"}, 0, "AA\n"},
      {{"numstr", "3", "888"}, 0, "dccclxxxviii\n"},
      {{"numstr", "roman-upper", "2500", "--extended"}, 0, "MMD\n"},
      {{"numstr", "korean-words", "123456789", "--extended"}, 0, "억이천삼백사십오만육천칠백팔십구\n"},
      {{"numstr", "0", "-5"}, 0, "-5\n"},
      {{"numstr", "4", "0", "--open", "(", "--close", ")"}, 0, "()\n"},
      {{"numstr", "repeat", "7", "--symbol", "-"}, 0, "--\n"},
      {{"numstr", "circled", "123", "--extended", "--open", "「", "--close", "」"}, 0, "「①②③」\n"},
      {{"numstr", "17", "42"}, 0, "42\n"},
      {{"--version"}, 0, nullptr},
      {{"help"}, 0, nullptr},
      {{"help", "numstr"}, 0, nullptr},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {YDR_TOOL};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(argv.back());
    const auto result = RunProcess(argv);
    EXPECT_EQ(result.exit_status, c.status);
    if (c.out != nullptr) {
      EXPECT_EQ(result.out, c.out);
    }
    EXPECT_EQ(result.err, "");
  }
}

TEST(ToolTest, ExtendedRomanThousandsOfAnyCount) {
  const auto result = RunProcess({YDR_TOOL, "numstr", "3", "100000", "--extended"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out, std::string(100, 'm') + "\n");
}

TEST(ToolTest, BadUsageExitsWithTwoAndSaysWhy) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"help", "frobnicate"},
      {"numstr"},
      {"numstr", "4"},
      {"numstr", "no-such-style", "1"},
      {"numstr", "4", "x"},
      {"numstr", "4", "99999999999"},
      {"numstr", "4", "1", "2"},
      {"numstr", "4", "1", "--open"},
      {"numstr", "4", "1", "--open", "ab"},
      {"numstr", "4", "1", "--open", "\xF0\x9F\x98\x80"},  // outside one UTF-16 unit
      {"numstr", "4", "1", "--bogus"},
      {"numstr", "--table", "extra"},
  };
  for (const auto &args : cases) {
    std::vector<std::string> argv = {YDR_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    SCOPED_TRACE(args.empty() ? "(none)" : args.back());
    const auto result = RunProcess(argv);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.rfind("ydr: ", 0) == 0 || result.err.rfind("usage: ", 0) == 0) << result.err;
  }
}

TEST(ToolTest, TableShowsEveryStyleInBothForms) {
  const auto result = RunProcess({YDR_TOOL, "numstr", "--table"});
  EXPECT_EQ(result.exit_status, 0);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(result.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 38u);  // 19 styles, single and extended
  EXPECT_NE(lines[9].find("Z AA AB AC AD"), std::string::npos) << lines[9];
  EXPECT_NE(lines[34].find("* † ‡ § ** †† ‡‡ §§"), std::string::npos) << lines[34];
}

TEST(ToolTest, FailedOutputExitsWithOne) {
  const auto result = RunProcess({"/bin/sh", "-c", std::string(YDR_TOOL) + " numstr 4 1 > /dev/full"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err.rfind("ydr: ", 0), 0u) << result.err;
}

}  // namespace

namespace {

TEST(ToolGzTest, CompressDecompressAndCheckFiles) {
  ydr::test::TempDir dir;
  std::string data;
  for (int i = 0; i < 20000; ++i) data += "line " + std::to_string(i * 7 % 1000) + "\n";
  const std::string in = dir.WriteFile("in.txt", data);
  for (const char *level : {"0", "1", "2"}) {
    SCOPED_TRACE(level);
    const std::string packed = dir / (std::string("packed") + level);
    const std::string out = dir / (std::string("out") + level);
    EXPECT_EQ(RunProcess({YDR_TOOL, "gz", "--level", level, in, packed}).exit_status, 0);
    EXPECT_LT(ydr::test::ReadFile(packed).size(), data.size() / 3);
    EXPECT_EQ(RunProcess({YDR_TOOL, "gz", "-d", "--level", level, packed, out}).exit_status, 0);
    EXPECT_EQ(ydr::test::ReadFile(out), data);
    const auto check = RunProcess({YDR_TOOL, "gz", "-t", "--level", level, packed});
    EXPECT_EQ(check.exit_status, 0);
    EXPECT_NE(check.err.find("OK"), std::string::npos);
  }
  // Standard input and output.
  const auto packed = RunProcess({YDR_TOOL, "gz"}, {}, data);
  EXPECT_EQ(packed.exit_status, 0);
  const auto unpacked = RunProcess({YDR_TOOL, "gz", "-d", "-", "-"}, {}, packed.out);
  EXPECT_EQ(unpacked.exit_status, 0);
  EXPECT_EQ(unpacked.out, data);
}

// OUT is replaced only when it is a new name or a regular file (keeping its mode); a link
// stays a link with its target written, and a pipe is written into, never replaced.
TEST(ToolGzTest, OutputKeepsLinksPipesAndModes) {
  ydr::test::TempDir dir;
  const std::string data(100000, 'q');
  const std::string in = dir.WriteFile("in", data);
  const std::string packed = RunProcess({YDR_TOOL, "gz"}, {}, data).out;

  const std::string kept = dir.WriteFile("private", "old");
  ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
  EXPECT_EQ(RunProcess({YDR_TOOL, "gz", in, kept}).exit_status, 0);
  struct stat info;
  ASSERT_EQ(stat(kept.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ydr::test::ReadFile(kept), packed);

  const std::string target = dir.WriteFile("target", "old");
  std::filesystem::create_symlink(target, dir / "link");
  EXPECT_EQ(RunProcess({YDR_TOOL, "gz", in, dir / "link"}).exit_status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(ydr::test::ReadFile(target), packed);

  const std::string pipe = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string drained;
  std::thread reader([&] { drained = ydr::test::ReadFile(pipe); });
  EXPECT_EQ(RunProcess({YDR_TOOL, "gz", in, pipe}).exit_status, 0);
  reader.join();
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(drained, packed);

  // No temporary file is left beside any of them.
  for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().string().find(".ydr-"), std::string::npos) << entry.path();
  }
}

TEST(ToolGzTest, BadStreamsFailAndLeaveNoOutputFile) {
  ydr::test::TempDir dir;
  const std::string packed = RunProcess({YDR_TOOL, "gz"}, {}, std::string(50000, 'x') + "tail").out;
  std::string mismatch = packed;
  mismatch[mismatch.size() - 5] ^= 1;  // the trailer's CRC
  struct Case {
    const char *name;
    std::string stream;
    const char *message;
  };
  const Case cases[] = {
      {"cut short", packed.substr(0, packed.size() / 2), "corrupt"},
      {"trailer mismatch", mismatch, "trailer"},
      {"not a stream", std::string(100, '\xff'), "corrupt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.WriteFile("bad", c.stream);
    const std::string out = dir / "bad.out";
    const auto result = RunProcess({YDR_TOOL, "gz", "-d", in, out});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err.rfind("ydr: ", 0), 0u);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(RunProcess({YDR_TOOL, "gz", "-t", in}).exit_status, 1);
  }
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"gz", "--level"}, {"gz", "--level", "3"}, {"gz", "-x"}, {"gz", "a", "b", "c"}, {"gz", "-t"}}) {
    std::vector<std::string> argv = {YDR_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(RunProcess(argv).exit_status, 2);
  }
  EXPECT_EQ(RunProcess({YDR_TOOL, "gz", dir / "missing"}).exit_status, 1);
}

}  // namespace

namespace {

TEST(ToolCryptoTest, Sha1PrintsAndChecksDigestLists) {
  ydr::test::TempDir dir;
  const std::string abc = dir.WriteFile("abc", "abc");
  const std::string empty = dir.WriteFile("empty", "");
  const auto printed = RunProcess({YDR_TOOL, "sha1", abc, empty});
  EXPECT_EQ(printed.exit_status, 0);
  EXPECT_EQ(printed.out, "a9993e364706816aba3e25717850c26c9cd0d89d  " + abc + "\n" +
                             "da39a3ee5e6b4b0d3255bfef95601890afd80709  " + empty + "\n");
  EXPECT_EQ(RunProcess({YDR_TOOL, "sha1"}, {}, "abc").out, "a9993e364706816aba3e25717850c26c9cd0d89d  -\n");

  const std::string list = dir.WriteFile("list", printed.out);
  const auto ok = RunProcess({YDR_TOOL, "sha1", "-c", list});
  EXPECT_EQ(ok.exit_status, 0) << ok.err;
  EXPECT_EQ(ok.out, abc + ": OK\n" + empty + ": OK\n");

  dir.WriteFile("abc", "abd");
  const auto changed = RunProcess({YDR_TOOL, "sha1", "-c", list});
  EXPECT_EQ(changed.exit_status, 1);
  EXPECT_EQ(changed.out, abc + ": FAILED\n" + empty + ": OK\n");
  EXPECT_NE(changed.err.find("did not match"), std::string::npos);
  EXPECT_EQ(RunProcess({YDR_TOOL, "sha1", "-c", dir.WriteFile("junk", "not a digest line\n")}).exit_status, 1);
}

TEST(ToolCryptoTest, SeedRoundTripsAndExplainsFailures) {
  ydr::test::TempDir dir;
  const std::string key = "28DBC3BC49FFD87DCFA509B11D422BE7";
  const std::string iv = "000102030405060708090a0b0c0d0e0f";
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 13);
  const std::string plain = dir.WriteFile("plain", data);
  for (const char *mode : {"ecb", "cbc", "ofb", "cfb"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> settings = {"--mode", mode, "--key", key};
    if (std::string(mode) != "ecb") settings.insert(settings.end(), {"--iv", iv});
    auto enc = std::vector<std::string>{YDR_TOOL, "seed", "enc"};
    enc.insert(enc.end(), settings.begin(), settings.end());
    auto dec = std::vector<std::string>{YDR_TOOL, "seed", "dec"};
    dec.insert(dec.end(), settings.begin(), settings.end());
    const std::string sealed = dir / (std::string("sealed.") + mode), back = dir / (std::string("back.") + mode);
    enc.insert(enc.end(), {plain, sealed});
    dec.insert(dec.end(), {sealed, back});
    EXPECT_EQ(RunProcess(enc).exit_status, 0);
    EXPECT_EQ(RunProcess(dec).exit_status, 0);
    EXPECT_EQ(ydr::test::ReadFile(back), data);
  }
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    const char *message;
  };
  const Case cases[] = {
      {{"enc", "--mode", "ecb", "--key", "0011"}, "x", 2, "32 hex digits"},
      {{"enc", "--mode", "cbc", "--key", key}, "x", 2, "--iv"},
      {{"enc", "--mode", "xts", "--key", key}, "x", 2, "ecb, cbc, ofb or cfb"},
      {{"enc", "--mode", "ecb", "--key", key, "--pad", "none"}, "twenty bytes of text", 1, "use --pad pkcs"},
      {{"dec", "--mode", "ecb", "--key", key}, "twenty bytes of text", 1, "16-byte blocks"},
      {{"dec", "--mode", "ecb", "--key", key}, std::string(32, 'z'), 1, "padding does not check out"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {YDR_TOOL, "seed"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = RunProcess(argv, {}, c.input);
    EXPECT_EQ(result.exit_status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // A failed decryption leaves no output file.
  const std::string out = dir / "never";
  EXPECT_EQ(RunProcess({YDR_TOOL, "seed", "dec", "--mode", "ecb", "--key", key, "-", out}, {}, std::string(32, 'z'))
                .exit_status,
            1);
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace

namespace {

// PKCS #1 keys written by libcrypto: the public one as bare Base64, the private one in PEM
// armour (the command ignores armour lines).
TEST(ToolCryptoTest, RsaEncryptsSignsAndNamesBadKeys) {
  ydr::test::TempDir dir;
  EVP_PKEY *key = EVP_RSA_gen(1024);
  ASSERT_NE(key, nullptr);
  const std::string public_key = dir.WriteFile("public.txt", ydr::test::KeyText(key, i2d_PublicKey) + "\n");
  std::string pem = "-----BEGIN RSA PRIVATE KEY-----\n";
  const std::string body = ydr::test::KeyText(key, i2d_PrivateKey);
  for (std::size_t i = 0; i < body.size(); i += 64) pem += body.substr(i, 64) + "\n";
  const std::string private_key = dir.WriteFile("private.pem", pem + "-----END RSA PRIVATE KEY-----\n");
  EVP_PKEY_free(key);

  const std::string message = "a secret of modest length";
  const auto sealed = RunProcess({YDR_TOOL, "rsa", "enc", "--public", public_key}, {}, message);
  ASSERT_EQ(sealed.exit_status, 0) << sealed.err;
  EXPECT_EQ(sealed.out.size(), 128u);
  EXPECT_EQ(RunProcess({YDR_TOOL, "rsa", "dec", "--private", private_key}, {}, sealed.out).out, message);
  const auto signed_ = RunProcess({YDR_TOOL, "rsa", "enc", "--private", private_key}, {}, message);
  ASSERT_EQ(signed_.exit_status, 0) << signed_.err;
  EXPECT_EQ(RunProcess({YDR_TOOL, "rsa", "dec", "--public", public_key}, {}, signed_.out).out, message);

  struct Case {
    std::vector<std::string> args;
    std::string input;
    const char *message;
  };
  const Case cases[] = {
      {{"enc", "--private", public_key}, message, "RSA private key"},
      {{"enc", "--public", dir.WriteFile("junk.txt", "@@@ not base64 @@@")}, message, "RSA public key"},
      {{"enc", "--public", public_key}, std::string(118, 'x'), "at most 117"},
      {{"dec", "--private", private_key}, message, "a block of this key is 128"},
      {{"dec", "--public", public_key}, sealed.out, "padding does not check out"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> argv = {YDR_TOOL, "rsa"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = RunProcess(argv, {}, c.input);
    EXPECT_EQ(result.exit_status, 1) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

}  // namespace

namespace {

TEST(ToolVenTest, EveryKindRoundTripsAFileAndTheInputIsNeverOverwritten) {
  ydr::test::TempDir dir;
  std::string data;
  for (int i = 0; i < 70001; ++i) data += static_cast<char>(i * 7 + i / 256);  // not a whole number of units
  const std::string in = dir.WriteFile("document", data);
  const std::string password = dir.WriteFile("password", "비밀 password\n");
  for (const char *kind : {"1", "2", "3", "4", "lvo"}) {
    SCOPED_TRACE(kind);
    const std::string sealed = dir / (std::string("sealed.") + kind), back = dir / (std::string("back.") + kind);
    ASSERT_EQ(RunProcess({YDR_TOOL, "ven", "enc", "--kind", kind, "--password-file", password, in, sealed}).exit_status,
              0);
    const std::string encrypted = ydr::test::ReadFile(sealed);
    EXPECT_EQ(encrypted.size(), data.size());
    EXPECT_NE(encrypted.substr(0, 64), data.substr(0, 64));
    ASSERT_EQ(
        RunProcess({YDR_TOOL, "ven", "dec", "--kind", kind, "--password-file", password, sealed, back}).exit_status, 0);
    EXPECT_EQ(ydr::test::ReadFile(back), data);
  }
  const auto same = RunProcess({YDR_TOOL, "ven", "enc", "--kind", "1", "--password-file", password, in, in});
  EXPECT_EQ(same.exit_status, 2);
  EXPECT_EQ(ydr::test::ReadFile(in), data);
  const auto short_password = RunProcess(
      {YDR_TOOL, "ven", "enc", "--kind", "lvo", "--password-file", dir.WriteFile("short", "seven77"), in, dir / "x"});
  EXPECT_EQ(short_password.exit_status, 1);
  EXPECT_NE(short_password.err.find("at least 8"), std::string::npos);
  EXPECT_EQ(RunProcess({YDR_TOOL, "ven", "lvz", "abc"}).out, "A9993E364706816ABA3E25717850C26C9CD0D89D\n");
}

}  // namespace

namespace {

TEST(ToolSendTest, SendsTextAndPrintsTheFirstReplyLine) {
  for (bool from_stdin : {false, true}) {
    FILE *server = popen(YDR_LINE_SERVER, "r");
    ASSERT_NE(server, nullptr);
    int port = 0;
    ASSERT_EQ(std::fscanf(server, "%d", &port), 1);
    const auto result = from_stdin
                            ? RunProcess({YDR_TOOL, "send", "127.0.0.1", std::to_string(port)}, {}, "from input\n")
                            : RunProcess({YDR_TOOL, "send", "127.0.0.1", std::to_string(port), "ping\nignored"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, from_stdin ? "echo: from input\n" : "echo: ping\n");
    pclose(server);
  }
  EXPECT_EQ(RunProcess({YDR_TOOL, "send", "127.0.0.1", "0"}).exit_status, 2);
  EXPECT_EQ(RunProcess({YDR_TOOL, "send", "no.such.address", "80", "x"}).exit_status, 1);
}

}  // namespace
