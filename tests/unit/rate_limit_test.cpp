// The limit that bounds how often a failing page is loaded again and how many windows scripts open,
// and the growing wait before a failing page is tried again.
#include "platform/rate_limit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RateLimit, AtMostTheLimitWithinAnyWindow) {
  // Failures at these times (ms), with a budget of 3 per 10 000 ms; the answers expected.
  struct Case {
    std::string what;
    std::vector<int64_t> times;
    std::vector<bool> restarted;
  } cases[] = {
      {"one failure", {0}, {true}},
      {"failing at every start: three restarts, then left alone",
       {0, 100, 200, 300, 400, 9999},
       {true, true, true, false, false, false}},
      {"the window slides: the first restart leaves it after 10 000 ms",
       {0, 100, 200, 10000, 10050, 10100, 10200},
       {true, true, true, true, false, true, true}},
      {"refused restarts are not counted: they do not keep the budget used up",
       {0, 1, 2, 3, 4, 5, 10000, 10001, 10002, 10003},
       {true, true, true, false, false, false, true, true, true, false}},
      {"failures now and then are restarted every time",
       {0, 20000, 40000, 60000, 80000},
       {true, true, true, true, true}},
      {"the same moment twice counts twice", {7, 7, 7, 7}, {true, true, true, false}},
  };
  for (const auto& c : cases) {
    RateLimit budget(3, 10000);
    std::vector<bool> got;
    for (int64_t t : c.times) got.push_back(budget.Take(t));
    EXPECT_EQ(got, c.restarted) << c.what;
  }
}

TEST(RateLimit, UsedCountsOnlyTheWindow) {
  RateLimit budget(2, 1000);
  EXPECT_EQ(budget.Used(0), 0);
  EXPECT_TRUE(budget.Take(0));
  EXPECT_TRUE(budget.Take(500));
  EXPECT_EQ(budget.Used(999), 2);
  EXPECT_EQ(budget.Used(1000), 1);
  EXPECT_EQ(budget.Used(1500), 0);
  EXPECT_TRUE(budget.Take(1500));
}

TEST(RateLimit, NoLimitMeansNoRestart) {
  RateLimit budget(0, 1000);
  EXPECT_FALSE(budget.Take(0));
  EXPECT_EQ(budget.Used(0), 0);
}

// Failures at these times (ms), waits of 1 000 ms doubling to at most 5 000, a run ending after
// 10 000 ms without a failure.
TEST(BackOff, GrowsWhileFailuresKeepComingAndStartsAgainAfterACalm) {
  struct Case {
    std::string what;
    std::vector<int64_t> times;
    std::vector<unsigned> waits;
  } cases[] = {
      {"one failure", {0}, {1000}},
      {"failures one after another: doubling, then held at the most",
       {0, 1000, 3000, 7000, 12000, 17000},
       {1000, 2000, 4000, 5000, 5000, 5000}},
      {"a calm spell starts the run again", {0, 1000, 11000, 12000}, {1000, 2000, 1000, 2000}},
      {"just short of the calm spell keeps the run", {0, 9999}, {1000, 2000}},
  };
  for (const auto& c : cases) {
    BackOff backOff(1000, 5000, 10000);
    std::vector<unsigned> got;
    for (int64_t t : c.times) got.push_back(backOff.Next(t));
    EXPECT_EQ(got, c.waits) << c.what;
  }
}

}  // namespace
