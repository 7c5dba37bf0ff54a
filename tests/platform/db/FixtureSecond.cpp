// The library exists to carry its schema script; it has no code of its own.
namespace morvane::db::test {
int fixtureSecondMarker()
{
    return 91;
}
} // namespace morvane::db::test
