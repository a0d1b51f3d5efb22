// Keeps the support library non-empty before any fake lands.
namespace gathro_testsupport { int anchor = 0; }
