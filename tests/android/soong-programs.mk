# The android smoke test's two programs (smoke.cpp), for the library built
# from Android.bp by scripts/android-bp-build.sh, which reads this after
# mini-soong's Makefile.soong and in its folder:
#   vorn_android_smoke        links the shared library mini-soong built
#   vorn_android_smoke_trace  compiles the library module's sources itself,
#                             with its recipe's flags and the static archives
#                             it takes whole, as CMake's static twin does,
#                             so that the program can switch trace markers on
#                             (without the export map, which is a library's)
lib := libvornswprocessalgo
smoke := tests/android/smoke.cpp
comma := ,

vorn_android_smoke: $(smoke) $(lib).so
	$(CXX) $(smoke) -o $@ $(CPPFLAGS) $(CXXFLAGS) -I$($(lib)_DIR)/include $(LDFLAGS) \
		-L. -l:$(lib).so.$($(lib)_somajor) -Wl,-rpath,'$$ORIGIN'

vorn_android_smoke_trace: $(smoke) $($(lib)_SRCS) $(wildcard $(lib)_*.a)
	$(CC) -DVORN_SMOKE_TRACE=1 $(smoke) $($(lib)_SRCS) -o $@ \
		-Wl,--whole-archive $(wildcard $(lib)_*.a) -Wl,--no-whole-archive \
		$(CPPFLAGS) $(CFLAGS) $($(lib)_CFLAGS) $(CXXFLAGS) $($(lib)_CXXFLAGS) \
		$(LDFLAGS) $(filter-out -Wl$(comma)--version-script=%,$($(lib)_LDFLAGS)) -lstdc++ $(LDLIBS) $($(lib)_LDLIBS)
