// The command on inputs that must end quickly with one clear message: output files that are
// not regular files or that name one file twice, end times and output points the integrator or
// the memory cannot serve, rates that are not finite, a library that computes nothing, a run
// that meets its step budget. Each row runs the built command once and checks its exit status
// and its message; every run, good or bad, must end within 2 s of wall time and 2 GiB of peak
// memory, measured for that one child with wait4 (a virtual-memory limit would break the
// address sanitizer's shadow memory).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>  // makedev
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kWallSeconds = 2.0;
constexpr long kPeakKiB = 2L * 1024 * 1024;

std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

/// One run of the command: exit status (128 + signal when killed), output, and what it cost.
struct CommandRun {
    int status = -1;
    std::string out, err;
    double seconds = 0;  ///< wall time
    long peakKiB = 0;    ///< the child's peak resident memory (ru_maxrss)
};

/// Runs the command with `args`; a run still going after 20 s is killed (and fails the bound).
CommandRun runCommand(const fs::path& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> all{QELT_COMMAND_UNDER_TEST};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path outPath = dir / ".stdout", errPath = dir / ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    CommandRun r;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    int status = 0;
    struct rusage usage {};
    bool killed = false;
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (!killed && std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKiB = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    fs::remove(outPath);
    fs::remove(errPath);
    return r;
}

class CommandBounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qelt-bounds-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    /// "{dir}" in a row's text stands for the test's directory.
    std::string expand(std::string s) const
    {
        for (auto at = s.find("{dir}"); at != std::string::npos; at = s.find("{dir}")) s.replace(at, 5, dir.string());
        return s;
    }

    /// Runs and checks the bounds, which hold for every row.
    CommandRun run(const std::vector<std::string>& args, const std::string& row)
    {
        std::vector<std::string> expanded;
        for (const auto& a : args) expanded.push_back(expand(a));
        CommandRun r = runCommand(dir, expanded);
        EXPECT_LT(r.seconds, kWallSeconds) << row << " took " << r.seconds << " s";
        EXPECT_LT(r.peakKiB, kPeakKiB) << row << " peaked at " << r.peakKiB << " KiB";
        return r;
    }

    fs::path dir;
};

}  // namespace

namespace {

/// One bad (or borderline) use of the command.
struct BoundRow {
    const char* name;
    std::vector<std::string> args;  ///< after the command's name; "{dir}" is the test's directory
    int status;                     ///< expected exit status
    const char* message;            ///< expected in standard error ("{dir}" expanded); "" for none
    /// Lays out files the row needs, before the run.
    std::function<void(const fs::path&)> setup = [](const fs::path&) {};
    /// Checks the files after the run (a refused target is left as it was).
    std::function<void(const fs::path&)> after = [](const fs::path&) {};
    bool needsRoot = false;  ///< makes a device node
};

const std::string kSimulateCase = QELT_SIMULATE_CASE;
const std::string kRatesCase = QELT_RATES_CASE;

std::vector<std::string> simulate(std::vector<std::string> more)
{
    std::vector<std::string> args{"simulate", kSimulateCase};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void makeFifo(const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p; }

mode_t typeOf(const fs::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// No file but those the row laid out: nothing half-written stays behind.
void onlyFiles(const fs::path& dir, std::size_t count)
{
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})), count);
}

// The rates case with one value changed: the live-end attribute of the polymer at 1e300, so
// that its products overflow in the library's rates.
void overflowingCase(const fs::path& dir)
{
    std::string text = readFile(kRatesCase);
    const std::string was = "LSEFLOW: {STY-SEG: 2.0e-5}";
    const auto at = text.find(was);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, was.size(), "LSEFLOW: {STY-SEG: 1.0e300}");
    writeFile(dir / "overflow.yaml", text);
}

const std::vector<BoundRow>& rows()
{
    static const std::vector<BoundRow> table = {
        // ---- output files: only a regular file (or a new one) is replaced
        {"out_fifo", simulate({"--until", "60", "--points", "3", "--out", "{dir}/f"}), 1,
         "--out: '{dir}/f' is a FIFO (named pipe); only a regular file (or a new one) is replaced",
         [](const fs::path& d) { makeFifo(d / "f"); }, [](const fs::path& d) { EXPECT_EQ(typeOf(d / "f"), S_IFIFO); }},
        {"plot_link_to_fifo", simulate({"--until", "60", "--points", "3", "--plot", "{dir}/link"}), 1,
         "--plot: '{dir}/link' is a symbolic link to a FIFO (named pipe)",
         [](const fs::path& d) {
             makeFifo(d / "f");
             fs::create_symlink(d / "f", d / "link");
         },
         [](const fs::path& d) {
             EXPECT_EQ(typeOf(d / "f"), S_IFIFO);
             EXPECT_EQ(typeOf(d / "link"), S_IFLNK);
         }},
        {"out_link_to_directory", simulate({"--until", "60", "--points", "3", "--out", "{dir}/link"}), 1,
         "--out: '{dir}/link' is a symbolic link to a directory",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             fs::create_symlink(d / "sub", d / "link");
         },
         [](const fs::path& d) { EXPECT_EQ(typeOf(d / "link"), S_IFLNK); }},
        {"out_dangling_link", simulate({"--until", "60", "--points", "3", "--out", "{dir}/link"}), 1,
         "--out: '{dir}/link' is a symbolic link that points nowhere; it is not replaced",
         [](const fs::path& d) { fs::create_symlink(d / "nowhere", d / "link"); },
         [](const fs::path& d) { EXPECT_EQ(typeOf(d / "link"), S_IFLNK); }},
        {"out_character_device", simulate({"--until", "60", "--points", "3", "--out", "{dir}/null"}), 1,
         "--out: '{dir}/null' is a character device; only a regular file (or a new one) is replaced",
         [](const fs::path& d) { ASSERT_EQ(::mknod((d / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
         [](const fs::path& d) { EXPECT_EQ(typeOf(d / "null"), S_IFCHR); }, true},
        {"out_and_plot_one_file_by_two_paths",
         simulate({"--until", "60", "--points", "3", "--out", "{dir}/r.csv", "--plot", "{dir}/sub/../r.csv"}), 1,
         "--out and --plot name the same file ('{dir}/r.csv' and '{dir}/sub/../r.csv'); give each its own",
         [](const fs::path& d) { fs::create_directory(d / "sub"); }},
        {"out_and_plot_hard_links",
         simulate({"--until", "60", "--points", "3", "--out", "{dir}/a.csv", "--plot", "{dir}/b.png"}), 1,
         "--out and --plot name the same file ('{dir}/a.csv' and '{dir}/b.png')",
         [](const fs::path& d) {
             writeFile(d / "a.csv", "old\n");
             fs::create_hard_link(d / "a.csv", d / "b.png");
         },
         [](const fs::path& d) { EXPECT_EQ(readFile(d / "a.csv"), "old\n"); }},
        {"out_through_a_link_to_a_file", simulate({"--until", "60", "--points", "3", "--out", "{dir}/link.csv"}), 0, "",
         [](const fs::path& d) {
             writeFile(d / "real.csv", "old\n");
             fs::create_symlink(d / "real.csv", d / "link.csv");
         },
         [](const fs::path& d) {
             EXPECT_EQ(typeOf(d / "link.csv"), S_IFLNK);
             EXPECT_EQ(readFile(d / "real.csv").rfind("time [s],", 0), 0u);
             onlyFiles(d, 2);
         }},
        {"out_replaces_a_regular_file", simulate({"--until", "60", "--points", "3", "--out", "{dir}/r.csv"}), 0, "",
         [](const fs::path& d) { writeFile(d / "r.csv", "old\n"); },
         [](const fs::path& d) {
             EXPECT_EQ(readFile(d / "r.csv").rfind("time [s],", 0), 0u);
             onlyFiles(d, 1);
         }},

        // ---- end time and output points against the integrator and the memory
        {"until_below_the_smallest_step", simulate({"--until", "1e-300"}), 1,
         "--until: 1e-300 s over 100 output intervals spaces the output times 1e-302 s apart; the integrator "
         "cannot step across less than 1e-100 s"},
        {"until_overflows_its_unit", simulate({"--until", "1e308 h"}), 1,
         "--until: '1e308 h' is more than the largest end time, 1e+100 s"},
        // 22 columns (time, temperature, one conversion, five amounts, seven chain columns for
        // the one site type and seven overall): a row takes 22 x 8 + 40 = 216 bytes, 10^7 rows
        // 2059 MiB, and 256 MiB hold 1242756 rows.
        {"points_beyond_the_memory_bound",
         simulate({"--until", "60", "--points", "10000000", "--max-steps", "100000000"}), 1,
         "--points: 10000000 output times of 22 columns need 2059 MiB for the results table, more than its bound of "
         "256 MiB; at most 1242756 output times fit"},
        {"points_beyond_the_default_step_budget", simulate({"--until", "60", "--points", "10000000"}), 1,
         "--points: 10000000 output times need at least 9999999 integrator steps, more than the step budget of "
         "500000 (--max-steps)"},
        {"points_beyond_the_step_budget", simulate({"--until", "60", "--points", "200", "--max-steps", "100"}), 1,
         "--points: 200 output times need at least 199 integrator steps, more than the step budget of 100 "
         "(--max-steps)"},

        // ---- the integration's own limits
        {"step_budget", simulate({"--until", "20 min", "--points", "3", "--max-steps", "40"}), 1,
         "the integration stopped at its step budget of 40 steps (--max-steps) at t = "},
        {"integrator_failure_in_plain_words",
         simulate({"--until", "20 min", "--points", "13", "--rtol", "1e-30", "--atol", "1e-14"}), 1,
         "the integration failed, nothing was written: the tolerances ask for more accuracy than double precision "
         "can give (raise --rtol or --atol) (CVODE CV_TOO_MUCH_ACC: At t = "},

        // ---- rates that are not finite are never printed
        {"rates_not_finite",
         {"rates", "{dir}/overflow.yaml"},
         1,
         "; the likely cause: value 1 of attribute LSEFLOW of 'PS' is 1e+300 (no rates were printed)",
         overflowingCase},
        {"rates_not_finite_json",
         {"rates", "{dir}/overflow.yaml", "--format", "json"},
         1,
         "the likely cause: value 1 of attribute LSEFLOW of 'PS' is 1e+300",
         overflowingCase},

        // ---- a library that exports the seven names and computes nothing
        {"library_that_computes_nothing",
         {"rates", kRatesCase, "--library", QELT_DO_NOTHING_LIBRARY},
         0,
         "qelt: warning: the library returned zero for every rate and wrote no message, although the init-dissoc "
         "reaction at "},
        {"simulate_with_a_library_that_computes_nothing",
         simulate({"--until", "60", "--points", "3", "--library", QELT_DO_NOTHING_LIBRARY}), 0,
         "qelt: warning: the library returned zero for every rate and wrote no message, although the "
         "direct-initiation reaction at "},

        // ---- the good runs stay within the bounds too
        {"rates_of_a_shipped_case", {"rates", kRatesCase}, 0, ""},
        {"simulate_a_shipped_case", simulate({"--until", "20 min"}), 0, ""},
    };
    return table;
}

class CommandBoundsRow : public CommandBounds, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CommandBoundsRow, EndsWithItsMessageWithinTheBounds)
{
    const BoundRow& row = rows()[GetParam()];
    if (row.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    row.setup(dir);
    if (::testing::Test::HasFatalFailure()) return;
    const CommandRun r = run(row.args, row.name);
    EXPECT_EQ(r.status, row.status) << r.err;
    const std::string message = expand(row.message);
    if (message.empty()) {
        EXPECT_EQ(r.err, "") << row.name;
    } else {
        EXPECT_NE(r.err.find(message), std::string::npos) << "expected: " << message << "\nfound: " << r.err;
        // A failure is one line, and nothing reaches standard output then.
        if (row.status != 0) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    row.after(dir);
}

INSTANTIATE_TEST_SUITE_P(Rows, CommandBoundsRow, ::testing::Range<std::size_t>(0, rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                             return std::string(rows()[p.param].name);
                         });

}  // namespace
