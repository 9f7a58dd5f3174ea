/* An adb that succeeds at once: the batch's own cost is what is left. */
int main(void) { return 0; }
