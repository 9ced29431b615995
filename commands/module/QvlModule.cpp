// The one source each plug-in module compiles of its own: everything else,
// the entry point included, comes from qvl_commands, linked whole.
// QVL_HOST_RELEASE is the host release the module is built for.
namespace
{
[[maybe_unused]] constexpr int kHostRelease = QVL_HOST_RELEASE;
}
