// Placeholder so the library has an object until the controls land.
namespace { [[maybe_unused]] int g_platformWxPlaceholder = 0; }
