// The message generator refuses every schema construct outside the subset it
// supports, with an error that names the element, and accepts the subset.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own, which holds the schema s.proto, the generated files
// under out, and the log of protoc.
class Generator : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Two random draws go into the name, so that tests running at the same time in separate
        // processes do not share a directory and delete each other's files.
        dir_ = fs::temp_directory_path() / ("vond-msggen-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs protoc with the plugin; returns its exit status and fills output.
    int run(const std::string& schema, std::string& output) {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // s.proto before protoc opens it.
        std::ofstream(dir_ / "s.proto") << "syntax = \"proto2\";\n" << schema << "\n";
        // Quotes keep a path with spaces in one piece, so no path may itself hold a single quote.
        // The redirection order sends both output streams to the log.
        const std::string cmd = std::string("'") + VOND_PROTOC + "' --plugin=protoc-gen-vond='" + VOND_PROTOC_GEN +
                                "' --vond_out='" + (dir_ / "out").string() + "' -I'" + dir_.string() +
                                "' s.proto > '" + (dir_ / "log").string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        std::ifstream log(dir_ / "log");
        output.assign(std::istreambuf_iterator<char>(log), {});
        // std::system returns a wait status, not an exit code. A shell ended by a signal gives -1,
        // which also counts as nonzero in the refusal test.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

TEST_F(Generator, RefusesWhatTheSchemasMustNotUse) {
    const struct {
        // The mentions text must appear in the error. A group G has the lower-case field name g,
        // build is a method of the generated builders, and delete is a C++ keyword.
        const char* schema;
        const char* mentions;
    } cases[] = {
        {"enum E { A = 0; } message M { optional int32 x = 1; }", "enum E"},
        {"message M { optional bytes b = 1; }", "field b"},
        {"message M { optional group G = 1 { optional int32 x = 2; } }", "field g: group"},
        {"message M { optional double d = 1; }", "field d"},
        {"message M { optional uint32 u = 1; }", "field u"},
        {"message M { optional sint64 s = 1; }", "field s"},
        {"message M { optional fixed32 f = 1; }", "field f"},
        {"message M { repeated int32 r = 1 [packed = true]; }", "field r"},
        {"message M { optional int32 d = 1 [default = 5]; }", "field d"},
        {"message M { message N { optional int32 x = 1; } optional N n = 1; }", "nested type N"},
        {"message M { enum E { A = 0; } optional int32 x = 1; }", "nested enum E"},
        {"message M { extensions 100 to 200; }", "extension range"},
        {"message M { extensions 100 to 200; } extend M { optional int32 y = 100; }", "extension y"},
        {"message M { oneof o { int32 a = 1; } }", "oneof o"},
        {"message M { optional int32 build = 1; }", "build"},
        {"message M { optional int32 delete = 1; }", "delete"},
    };
    for (const auto& c : cases) {
        std::string out;
        // A nonzero status alone would also come from a crash or a missing program, so the two
        // text checks tie the failure to the named element and file.
        EXPECT_NE(run(c.schema, out), 0) << c.schema;
        EXPECT_NE(out.find(c.mentions), std::string::npos) << c.schema << "\n" << out;
        EXPECT_NE(out.find("s.proto"), std::string::npos) << out;
    }
}

TEST_F(Generator, AcceptsTheSubsetAndWritesHeaderAndSource) {
    std::string out;
    // Message A holds a list of its own type and B has no fields, so recursion and empty messages
    // belong to the accepted subset.
    ASSERT_EQ(run("message A { required string s = 1; optional int64 n = 2; repeated A list = 3; "
                  "repeated string texts = 4; optional bool flag = 5; optional int32 i = 6; } message B {}",
                  out),
              0)
        << out;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "s.msg.h"));
    EXPECT_TRUE(fs::exists(dir_ / "out" / "s.msg.cpp"));
}

}  // namespace
