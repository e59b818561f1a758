// Tavelle's entry point. For now it only starts up its logging and exits; the
// windowed application and the MCP server mode grow from here.
int main(int, char**) { return 0; }
