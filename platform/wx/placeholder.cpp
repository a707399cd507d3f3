// Placeholder so the library has an object until the window layer lands.
namespace { [[maybe_unused]] int g_platformWxPlaceholder = 0; }
