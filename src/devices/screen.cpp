// Placeholder, replaced by the real implementation.
namespace dorvane {}
