/*
 * Hands SaveAndReport a lambda in place of a real save and checks the printed lines, the path
 * passed on and the exit code left in the run state, so no file is touched.
 */
#include "inkstamp/Report.h"

#include <gtest/gtest.h>

TEST(Report, SaveAndReportRunsTheSaveOnceAndReportsItsCode) {
    // The save's own number shows only in the text: 65535 and -3 both end as exit code 4.
    struct Case {
        int code;
        std::string output;
        int exit_code;
    } cases[] = {
        {0, "Saving to file.\nSaved to file: /m/a b.mp3\n", 0},
        {65535, "Saving to file.\nError saving to file: /m/a b.mp3\nError: Error code is 65535\n", 4},
        {-3, "Saving to file.\nError saving to file: /m/a b.mp3\nError: Error code is -3\n", 4},
    };
    for (const auto& c : cases) {
        TRunState state;
        int calls = 0;
        std::string seen_path;
        testing::internal::CaptureStdout();
        SaveAndReport(
            [&](const std::string& path) {
                ++calls;
                seen_path = path;
                return c.code;
            },
            "/m/a b.mp3", state);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen_path, "/m/a b.mp3");
        EXPECT_EQ(state.ExitCode, c.exit_code);
    }
}
