/*
 * Tests Farray, a sample buffer that holds floats in data or a packed form in packed, together
 * with a process-wide count of memory in use. Helpers build constant and ramp buffers and read
 * samples back from either form. Tests that move the shared counter put it back, because other
 * live arrays are counted in it too.
 */
#include "support/samples/Farray.h"
#include "support/log/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

std::unique_ptr<Farray> Filled(int n, float value, int rate = 44100) {
  auto a = std::make_unique<Farray>(n, rate, 1);
  for (int i = 0; i < n; ++i) a->data[i] = value;
  return a;
}

std::unique_ptr<Farray> Ramp(int n) {
  auto a = std::make_unique<Farray>(n, 44100, 1);
  for (int i = 0; i < n; ++i) a->data[i] = float(i);
  return a;
}

// Reads the floats directly when present and otherwise decodes the packed form.
std::vector<float> Samples(const Farray& a) {
  std::vector<float> v(static_cast<size_t>(a.length));
  if (a.data)
    std::copy(a.data, a.data + a.length, v.begin());
  else
    a.packed.Unpack(v.data(), 0, a.length, nullptr);
  return v;
}

// A third constructor argument of 1 counts n words, while 0 adds nothing. AddMemUse takes bytes
// and is read back rounded up to words: 5 bytes read as 2 more words, 1 byte as 1.
TEST(FarrayTest, MemoryCounterFollowsTheStorage) {
  const uint64_t before = Farray::MemUseWords();
  {
    Farray a(1000, 44100, 1);
    EXPECT_EQ(Farray::MemUseWords(), before + 1000);
    Farray header(1000, 44100, 0);
    EXPECT_EQ(Farray::MemUseWords(), before + 1000);
  }
  EXPECT_EQ(Farray::MemUseWords(), before);
  Farray::AddMemUse(5);
  EXPECT_EQ(Farray::MemUseWords(), before + 2);
  Farray::AddMemUse(-5);
  EXPECT_EQ(Farray::MemUseWords(), before);
  Farray::AddMemUse(1);
  EXPECT_EQ(Farray::MemUseWords(), before + 1);
  Farray::AddMemUse(-4);
  EXPECT_EQ(Farray::MemUseWords(), before);
}

TEST(FarrayTest, GivingBackTooMuchResetsTheCounterWithAMessage) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tandor-farray-" + std::to_string(getpid()));
  fs::create_directories(dir);
  SetLogFolder(dir.c_str());
  const uint64_t before = Farray::MemUseWords();
  // Taking back four times the count in bytes plus 8 is more than is held, so the counter drops to
  // 0 and the message goes to errlog.doc in the log folder.
  Farray::AddMemUse(-long(before * 4 + 8));
  EXPECT_EQ(Farray::MemUseWords(), 0u);
  std::ifstream in(dir / "errlog.doc");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str().rfind("Farray::AddMemUse underflow ", 0), 0u) << s.str();
  SetLogFolder(nullptr);
  fs::remove_all(dir);
  Farray::AddMemUse(long(before * 4));  // restore for the arrays still alive
}

TEST(FarrayTest, PackKeepsOrRebuildsAndAccountsTheBytes) {
  auto a = std::make_unique<Farray>(4000, 44100, 1);
  for (int i = 0; i < 4000; ++i) a->data[i] = 0.5f * std::sin(0.01f * float(i)) * std::exp(-i / 800.f);
  const uint64_t base = Farray::MemUseWords() - 4000;
  // Packing drops the floats and counts the packed bytes, rounded up to words, instead.
  ASSERT_TRUE(a->Pack(16, 1));
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(Farray::MemUseWords(), base + uint64_t(a->packed.byteSize + 3) / 4);
  uint32_t* words = a->packed.words;
  ASSERT_TRUE(a->Pack(16, 1));  // same depth and flags: nothing happens
  EXPECT_EQ(a->packed.words, words);
  ASSERT_TRUE(a->Pack(12, 1));  // deeper than the stored bits? no: 12 < 16 repacks
  EXPECT_EQ(a->packed.bits, 12);
  const std::vector<float> v = Samples(*a);
  // 1/2048 is one quantizing step at 12 bits.
  for (int i = 0; i < 4000; i += 97)
    EXPECT_NEAR(v[size_t(i)], 0.5f * std::sin(0.01f * float(i)) * std::exp(-i / 800.f), 1.f / 2048);
  ASSERT_TRUE(a->Pack(16, 0));  // flags 0: nothing
  EXPECT_EQ(a->packed.bits, 12);
  // Destroying the array gives its packed words back to the counter.
  a.reset();
  EXPECT_EQ(Farray::MemUseWords(), base);
}

TEST(FarrayTest, CropMovesOrClearsTheLoop) {
  struct Case {
    int start, count, loopStart, loopEnd;
    int length, firstSample, newLoopStart, newLoopEnd;
  };
  // A negative start is clipped, so (-10, 50) keeps 40 samples from sample 0. A loop inside the
  // kept range shifts by start, 20..40 becoming 10..30. A loop that reaches outside it is cleared
  // to 0, -1.
  const Case cases[] = {
      {-10, 50, 0, -1, 40, 0, 0, -1},
      {0, 100, 20, 40, 100, 0, 20, 40},
      {10, 50, 20, 40, 50, 10, 10, 30},
      {10, 50, 5, 40, 50, 10, 0, -1},
      {10, 50, 20, 70, 50, 10, 0, -1},
  };
  for (const Case& c : cases) {
    auto a = Ramp(100);
    a->loopStart = c.loopStart;
    a->loopEnd = c.loopEnd;
    a->Crop(c.start, c.count);
    EXPECT_EQ(a->length, c.length) << c.start << "," << c.count;
    EXPECT_EQ(a->data[0], float(c.firstSample));
    EXPECT_EQ(a->loopStart, c.newLoopStart);
    EXPECT_EQ(a->loopEnd, c.newLoopEnd);
  }
}

TEST(FarrayTest, AddAtGrowsAndClearsTheLoop) {
  auto a = Filled(100, 1.f);
  auto b = Filled(100, 2.f);
  a->loopStart = 10;
  a->loopEnd = 20;
  // b is summed into a from sample 50, and a grows to 150 to hold b's end. The overlap reads 3 and
  // the tail reads 2, and the loop is cleared.
  a->AddAt(*b, 50);
  ASSERT_EQ(a->length, 150);
  EXPECT_EQ(a->data[49], 1.f);
  EXPECT_EQ(a->data[50], 3.f);
  EXPECT_EQ(a->data[99], 3.f);
  EXPECT_EQ(a->data[100], 2.f);
  EXPECT_EQ(a->data[149], 2.f);
  EXPECT_EQ(a->loopEnd, -1);
  a->AddAt(*b, 0);
  EXPECT_EQ(a->length, 150);
  EXPECT_EQ(a->data[0], 3.f);
}

TEST(FarrayTest, FadesFollowTheirSteps) {
  // Fades step by 1/n and never reach 0: FadeOut(4) gives 1, 0.75, 0.5 and 0.25 on the last four
  // samples. The Seconds forms take n from the rate, so 1 s at rate 4 is 4 samples.
  auto a = Filled(8, 1.f);
  a->FadeOut(4);
  EXPECT_EQ(Samples(*a), (std::vector<float>{1, 1, 1, 1, 1, 0.75f, 0.5f, 0.25f}));
  auto b = Filled(8, 1.f, 4);
  b->FadeInSeconds(1.f);
  EXPECT_EQ(Samples(*b), (std::vector<float>{0.25f, 0.5f, 0.75f, 1, 1, 1, 1, 1}));
  auto c = Filled(8, 1.f);
  c->TruncateWithFade(4);
  EXPECT_EQ(Samples(*c), (std::vector<float>{1, 0.75f, 0.5f, 0.25f}));
  auto d = Filled(4, 1.f, 2);
  d->FadeOutSeconds(1.f);  // n = 2: the last two samples
  EXPECT_EQ(Samples(*d), (std::vector<float>{1, 1, 1, 0.5f}));
  d->Silence();
  EXPECT_EQ(Samples(*d), (std::vector<float>{0, 0, 0, 0}));
}

TEST(FarrayTest, ReversedOfPackedDeltaEqualsReversedSamples) {
  auto a = std::make_unique<Farray>(1000, 44100, 1);
  for (int i = 0; i < 1000; ++i) a->data[i] = 0.8f * std::sin(0.03f * float(i));
  ASSERT_TRUE(a->Pack(16, 3));
  const std::vector<float> decoded = Samples(*a);
  // Reversing a packed delta array decodes it, so the result holds floats.
  std::unique_ptr<Farray> r(a->Reversed());
  ASSERT_EQ(r->length, 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(r->data[i], decoded[size_t(999 - i)]);
}

TEST(FarrayTest, ResampledHalvesTheLengthAndScalesTheLoop) {
  auto a = Filled(1000, 0.25f, 22050);
  // Factor 2 halves the length and doubles the rate from 22050 to 44100. SetRateFactor does the
  // same in place and halves the loop points.
  std::unique_ptr<Farray> r(a->Resampled(0, 2.0f));
  EXPECT_EQ(r->length, 500);
  EXPECT_EQ(r->rateFactor, 2.0f);
  EXPECT_EQ(r->sampleRate, 44100);
  EXPECT_NE(r->data, nullptr);
  EXPECT_NEAR(r->data[250], 0.25f, 1e-3);

  a->loopStart = 100;
  a->loopEnd = 400;
  a->SetRateFactor(2.0f);
  EXPECT_EQ(a->length, 500);
  EXPECT_EQ(a->loopStart, 50);
  EXPECT_EQ(a->loopEnd, 200);

  // A packed source gives a packed result, unless the floats are kept.
  auto p = Filled(1000, 0.25f);
  ASSERT_TRUE(p->Pack(16, 3 | PACK_RANDOM_ACCESS));
  std::unique_ptr<Farray> rp(p->Resampled(0, 2.0f));
  EXPECT_TRUE(rp->HoldsPackedOnly());
  // The random-access bit is not kept in the stored flags, yet a key table is present.
  EXPECT_EQ(rp->packed.flags, 3);
  EXPECT_NE(rp->packed.keyTable, nullptr);
  // A first argument of 1 keeps floats in the result.
  std::unique_ptr<Farray> rf(p->Resampled(1, 2.0f));
  EXPECT_NE(rf->data, nullptr);
}

}  // namespace
