// Placeholder until the tracker lands.
namespace dorvane {}
