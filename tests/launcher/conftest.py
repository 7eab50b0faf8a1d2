"""Fixtures for the launcher's tests (the helpers they use live in launcher_env.py)."""
import pytest

from launcher_env import LauncherFolder, WindowsFolder, wine_for_tests


@pytest.fixture
def folder(tmp_path) -> LauncherFolder:
    return LauncherFolder(tmp_path / "Z47 Kurulum Klasörü", tmp_path / "scratch")


@pytest.fixture(scope="session")
def wine():
    with wine_for_tests("wine-tests-") as (session, _):
        yield session


@pytest.fixture
def windows_folder(tmp_path, wine) -> WindowsFolder:
    return WindowsFolder(tmp_path / "Z47 Kurulum Klasörü", wine)

