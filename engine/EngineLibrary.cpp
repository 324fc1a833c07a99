// Version of the engine library, read by the program to check that it runs
// against the library it was built with.
namespace kiv {
extern "C" const char* KivEngineVersion() { return "5.20"; }
}  // namespace kiv
