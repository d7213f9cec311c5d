// Scene vertex program of both passes: clip position, plus the world-space position and tangent
// frame that the pixel programs light per pixel.
float4x4 WorldViewProj : register(c0);  // uploaded transposed
float4x4 World : register(c4);          // uploaded transposed
float4x4 WorldInverse : register(c8);   // uploaded as is

struct VS_IN
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float3 normal : NORMAL;
    float3 tangent : TANGENT;
    float3 binormal : BINORMAL;
};

struct VS_OUT
{
    float4 pos : POSITION;
    float2 uv : TEXCOORD0;
    float3 world : TEXCOORD1;
    float3 normal : TEXCOORD2;
    float3 tangent : TEXCOORD3;
    float3 binormal : TEXCOORD4;
};

VS_OUT main(VS_IN i)
{
    VS_OUT o;
    o.pos = mul(i.pos, WorldViewProj);
    o.uv = i.uv;
    o.world = mul(i.pos, World).xyz;
    // Normals go by the inverse transpose, so scaled meshes keep them perpendicular; WorldInverse
    // arrives untransposed, which makes mul(n, WorldInverse) exactly n times its transpose.
    o.normal = mul(float4(i.normal, 0.0), WorldInverse).xyz;
    o.tangent = mul(float4(i.tangent, 0.0), World).xyz;
    o.binormal = mul(float4(i.binormal, 0.0), World).xyz;
    return o;
}
