// The script engine the windows run their scripts in: one isolate, one context, one script.
#include <gtest/gtest.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>
#include <string>

TEST(V8Embedding, RunsAScriptInAContext) {
  std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
  v8::V8::InitializePlatform(platform.get());
  v8::V8::Initialize();
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
  v8::Isolate* isolate = v8::Isolate::New(params);
  std::string result;
  {
    v8::Isolate::Scope isolate_scope(isolate);
    v8::HandleScope handle_scope(isolate);
    v8::Local<v8::Context> context = v8::Context::New(isolate);
    v8::Context::Scope context_scope(context);
    v8::Local<v8::String> source =
        v8::String::NewFromUtf8Literal(isolate, "var a = [1, 2, 3]; 'sum=' + a.reduce((x, y) => x + y)");
    v8::Local<v8::Script> script = v8::Script::Compile(context, source).ToLocalChecked();
    v8::Local<v8::Value> value = script->Run(context).ToLocalChecked();
    v8::String::Utf8Value utf8(isolate, value);
    result = *utf8;
  }
  isolate->Dispose();
  v8::V8::Dispose();
  v8::V8::DisposePlatform();
  delete params.array_buffer_allocator;
  EXPECT_EQ(result, "sum=6");
}

// The headers we compile against must be those of the engine we load: a V8 of another version has
// other object layouts, and calls through it corrupt memory.
TEST(V8Embedding, HeadersMatchTheLoadedEngine) {
  std::string want = std::to_string(V8_MAJOR_VERSION) + "." + std::to_string(V8_MINOR_VERSION) + ".";
  std::string got = v8::V8::GetVersion();
  EXPECT_EQ(got.substr(0, want.size()), want) << got;
}
