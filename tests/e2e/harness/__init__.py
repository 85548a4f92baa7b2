"""Fixtures' machinery for driving the real shell under Xvfb, openbox and a private session bus."""
